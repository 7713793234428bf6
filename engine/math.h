/*
 * Does the engine's 2D arithmetic on plain float values that share no state, so calls can come in
 * any order. Angles are passed in degrees and become radians only around the trigonometric calls.
 * An Affine is typically built by trs, chained by multiplication, then applied to points or
 * directions, or inverted to map back. Normalizing, measuring angles and inverting answer
 * degenerate input with a fixed value instead of dividing by zero.
 */
#pragma once
// Small value types of the engine: 2D vectors, colours, rectangles and the helpers the game needs.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace wb {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDegToRad = kPi / 180.f;
inline constexpr float kRadToDeg = 180.f / kPi;

struct Vec2 {
    float x = 0.f;
    float y = 0.f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr bool operator==(const Vec2&) const = default;

    float length() const { return std::sqrt(x * x + y * y); }
    constexpr float lengthSquared() const { return x * x + y * y; }
    Vec2 normalized() const {
        float l = length();
        // A vector too short to have a usable direction gives (0, 0), so callers cannot count on a
        // result of length 1.
        return l > 1e-9f ? Vec2{x / l, y / l} : Vec2{};
    }
    static constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    // Positive when b lies counter-clockwise of a with y up: (1, 0) and (0, 1) give 1, swapped
    // they give -1.
    static constexpr float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
    static float distance(Vec2 a, Vec2 b) { return (a - b).length(); }
    static constexpr Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
    // Unsigned angle between two vectors, in degrees (0 when either is zero).
    static float angle(Vec2 a, Vec2 b) {
        float d = a.length() * b.length();
        if (d < 1e-12f) return 0.f;
        // Rounding can push the quotient slightly past 1 for parallel vectors, and acos would then
        // return NaN; hence the clamp.
        return std::acos(std::clamp(dot(a, b) / d, -1.f, 1.f)) * kRadToDeg;
    }
    // Rotates by `degrees` counter-clockwise.
    Vec2 rotated(float degrees) const {
        float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
        return {x * c - y * s, x * s + y * c};
    }
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Color {
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
    }
    static constexpr Color lerp(Color x, Color y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
};

// Axis-aligned rectangle: position of the lower-left corner and size (y up in the world, down on screen).
struct Rect {
    float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
    // The far edges are excluded, so rectangles that share an edge do not both claim a point on
    // it, and one of zero width or height contains nothing.
    constexpr bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    constexpr Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

constexpr float lerp(float a, float b, float t) { return a + (b - a) * t; }
constexpr float clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }
// The shortest signed difference from angle a to angle b, in degrees, in (-180, 180].
inline float deltaAngle(float a, float b) {
    // fmod keeps the sign of its first argument and stays within 360 of zero, so one correction is
    // enough: from 350 to 10 it gives -340, which becomes 20.
    float d = std::fmod(b - a, 360.f);
    if (d > 180.f) d -= 360.f;
    if (d <= -180.f) d += 360.f;
    return d;
}

// 2D affine transform: [a c tx; b d ty] applied to column vectors.
struct Affine {
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;

    static Affine trs(Vec2 t, float degrees, Vec2 s) {
        float r = degrees * kDegToRad, co = std::cos(r), si = std::sin(r);
        // Scales first, then rotates, then translates: with 90 degrees and scale (2, 1), the
        // vector (1, 0) becomes (0, 2) before t is added.
        return {co * s.x, si * s.x, -si * s.y, co * s.y, t.x, t.y};
    }
    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    constexpr Vec2 applyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    constexpr Affine operator*(const Affine& o) const {
        // The right-hand transform acts first: (A * B).apply(p) equals A.apply(B.apply(p)) up to
        // rounding, so a parent goes on the left of its child.
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Affine inverse() const {
        float det = a * d - b * c;
        // A transform flattened by a zero scale has no inverse; the identity comes back, with no
        // sign of failure to the caller.
        if (std::fabs(det) < 1e-20f) return {};
        float id = 1.f / det;
        Affine r{d * id, -b * id, -c * id, a * id, 0.f, 0.f};
        // Needs the inverted a to d already in r: scale 2 with tx 6 gives r.a 0.5 and r.tx -3,
        // taking 12 back to 3.
        r.tx = -(r.a * tx + r.c * ty);
        r.ty = -(r.b * tx + r.d * ty);
        return r;
    }
};

}  // namespace wb
