#pragma once
// Random identifiers made on this machine: the desktop's device id (the stand-in for a phone's android_id)
// and GUIDs for remembered sign-ins. Both come from the operating system's random source, never from the
// game's seeded generator, so they differ between installs whatever seed a run uses.
#include <filesystem>
#include <string>

namespace wb::online {

// A GUID in its 36-character hyphenated lower-case form ("8-4-4-4-12" hex digits, version 4).
std::string newGuid();

// The device id kept in `folder`/device-id: read when the file holds one (32 lower-case hex digits), else
// made afresh and written there (a damaged file is replaced). When the folder cannot be written the id
// still works for this run and a warning is logged.
std::string desktopDeviceId(const std::filesystem::path& folder);

// "Linux 6.1.0 x86_64" and similar, for the sign-in's OS field; "Desktop" as the device model.
std::string operatingSystemDescription();

}  // namespace wb::online
