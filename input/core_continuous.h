// The per-frame continuous-input step as plain arithmetic: the stick sample, the
// direction latch, the smooth zoom/pan/scroll rates and the stick step intervals.
// No Python here; the glue reads the context and hands these functions numbers.
#pragma once

#include <cstdint>

namespace switchyard::cont {

// ---------------------------------------------------------------------------
// Stick sample: per axis, the value of strictly largest magnitude over all
// controllers, so the earlier controller keeps a tie and 0 never replaces anything.

struct Sticks {
  int lx = 0, ly = 0, rx = 0, ry = 0;
};

inline int mag(int v) { return v < 0 ? -v : v; }

inline void take_controller(Sticks& s, int clx, int cly, int crx, int cry) {
  if (mag(clx) > mag(s.lx)) s.lx = clx;
  if (mag(cly) > mag(s.ly)) s.ly = cly;
  if (mag(crx) > mag(s.rx)) s.rx = crx;
  if (mag(cry) > mag(s.ry)) s.ry = cry;
}

// A stick counts as active (and leaves its dead zone) from this magnitude on.
constexpr int kStickActive = 10000;
inline bool stick_active(int x, int y) { return mag(x) >= kStickActive || mag(y) >= kStickActive; }

// ---------------------------------------------------------------------------
// Direction latch with hysteresis.

enum class Dir : std::int8_t { None, Up, Down, Left, Right };

struct DirFlags {
  bool up = false, down = false, left = false, right = false;
  bool any() const { return up || down || left || right; }
};

constexpr double kReleaseRadius = 4500.0;
constexpr double kEngageRadius = 8000.0;
constexpr int kStayThreshold = 4000;
constexpr int kSwitchThreshold = 14000;
constexpr double kSwitchRatio = 1.5;

// The deflection the latch works on: per axis the stick deflected more (the left
// one on a tie); nothing at all in the comic reader, where the sticks zoom and pan.
struct Deflection {
  int ax = 0, ay = 0;
};
Deflection deflection(const Sticks& s, bool comic_reader);

// (ax*ax + ay*ay) ** 0.5, as the runtime raises an int to a float power.
double stick_distance(const Deflection& d);

// What the latch does in a frame, given its distance band.
enum class LatchBand : std::int8_t { Release, Keep, Engage };
LatchBand latch_band(double dist, bool latched);
// The direction engaged from rest.
Dir engage(const Deflection& d);

// The report of a latched direction: the flag it raises this frame, and the
// direction it switches to (the latch itself when it stays).
struct Report {
  Dir latch = Dir::None;
  DirFlags flags;
};
Report report(Dir latch, const Deflection& d);
// One frame of the latch from the stored direction: release, engage or keep, then
// the report. (Below the release radius the stored direction is never looked at.)
Report latch_step(Dir latch, const Deflection& d);

// ---------------------------------------------------------------------------
// Smooth-motion time step: 0.016 s unless the previous stamp lies 1..99 ms back.

constexpr double kDefaultDt = 0.016;
double smooth_dt(double last_ticks, double now);

// ---------------------------------------------------------------------------
// Comic zoom.

constexpr int kZoomThreshold = 12000;
constexpr double kAxisSpan = 20767.0;  // 32767 - 12000
constexpr double kTopZoomSpeed = 0.65;
constexpr double kZoomOutSnap = 1.001;
constexpr long long kZoomHoldDelayMs = 180;

// The right stick zooms when its rotated vertical part reaches the threshold and
// beats the horizontal part.
bool stick_zooms(double rot_rx, double rot_ry);
// Relative zoom change per second for a rotated vertical magnitude.
double stick_zoom_speed(double abs_rot_ry);
// The zoom a step asks for from cur (a fit value already taken as 1.0).
double zoom_target(double cur, double speed, double dt, bool zoom_in);
inline double effective_zoom(double level) { return level > 0 ? level : 1.0; }

// ---------------------------------------------------------------------------
// Comic pan and webtoon scroll by the left stick.

constexpr double kStepCap = 25.0;
constexpr double kPanBase = 100.0, kPanRange = 550.0;
constexpr double kScrollBase = 120.0, kScrollRange = 840.0;

// 0..1 of the deflection beyond the motion threshold.
double beyond_threshold(double abs_axis);
// The distance of one frame on one axis, capped.
double pan_distance(double abs_axis, double dt);
double scroll_distance(double abs_axis, double dt);
inline double direction(double v) { return v > 0 ? 1.0 : -1.0; }

// ---------------------------------------------------------------------------
// Stick steps of the text reader, the typography popup and the image view:
// the interval (ms) that must be strictly exceeded since the previous step.

int step_interval(bool reader, bool popup, long long step_count);

// Typography popup rows, changed left or right by one step.
constexpr int kPopupRows = 7;
struct PopupRow {
  double step;     // change per step
  int ndigits;     // decimals to round to, -1: no rounding (an integer field)
  double lo, hi;   // bounds
  bool metrics_only;  // the layout call with only_metrics=True
};
extern const PopupRow kPopupRowTable[5];  // rows 0 to 4
// max(lo, min(hi, round(old + step*delta, ndigits))) for the float rows 1 to 3.
double popup_float_value(int row, double old, int delta);
// The same for the integer rows 0 and 4.
long long popup_int_value(int row, long long old, int delta);
// round(x, ndigits) of the runtime: the decimal nearest the exact binary value
// (ties to even), read back as the nearest double.
double round_decimal(double x, int ndigits);

constexpr long long kImagePanStep = 15;

}  // namespace switchyard::cont
