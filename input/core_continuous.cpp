/*
 * Turns one frame's stick sample into direction flags, zoom, pan and scroll amounts, and popup
 * values. latch_step runs the direction path: stick_distance gives the band, engage picks a
 * direction from rest, and report decides whether that direction is flagged, switched or silent.
 * Nothing is stored here, so the caller must keep the returned latch and pass it back next frame.
 * The speed functions share beyond_threshold for their 0..1 input.
 */
#include "input/core_continuous.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace switchyard::cont {

Deflection deflection(const Sticks& s, bool comic_reader) {
  if (comic_reader) return {};
  Deflection d;
  d.ax = mag(s.lx) >= mag(s.rx) ? s.lx : s.rx;
  d.ay = mag(s.ly) >= mag(s.ry) ? s.ly : s.ry;
  return d;
}

double stick_distance(const Deflection& d) {
  // Widened before multiplying: two axes at -32768 sum to 2147483648, one past a 32-bit int.
  long long sq = static_cast<long long>(d.ax) * d.ax + static_cast<long long>(d.ay) * d.ay;
  return std::pow(static_cast<double>(sq), 0.5);
}

LatchBand latch_band(double dist, bool latched) {
  if (dist < kReleaseRadius) return LatchBand::Release;
  // Between the two radii a free latch stays free and a held one stays held, so jitter around one
  // radius cannot toggle it.
  if (dist >= kEngageRadius && !latched) return LatchBand::Engage;
  return LatchBand::Keep;
}

Dir engage(const Deflection& d) {
  // A perfect diagonal counts as vertical, and negative y is up.
  if (mag(d.ay) >= mag(d.ax)) return d.ay < 0 ? Dir::Up : Dir::Down;
  return d.ax < 0 ? Dir::Left : Dir::Right;
}

namespace {
// The other axis takes the latch over only when it is far out and clearly dominant.
bool switches(int other, int latched_axis) {
  // report gets here only after the latched direction has dropped to 4000 or less, so the ratio
  // matters just when that axis points the opposite way: latch Up with ay 10000 needs ax beyond
  // 15000. Otherwise the 14000 floor decides.
  return mag(other) > kSwitchThreshold && mag(other) > mag(latched_axis) * kSwitchRatio;
}
void raise(DirFlags& f, Dir d) {
  switch (d) {
    case Dir::Up: f.up = true; break;
    case Dir::Down: f.down = true; break;
    case Dir::Left: f.left = true; break;
    case Dir::Right: f.right = true; break;
    case Dir::None: break;
  }
}
}  // namespace

Report report(Dir latch, const Deflection& d) {
  Report r;
  r.latch = latch;
  bool stays = false;
  switch (latch) {
    case Dir::Up: stays = d.ay < -kStayThreshold; break;
    case Dir::Down: stays = d.ay > kStayThreshold; break;
    case Dir::Left: stays = d.ax < -kStayThreshold; break;
    case Dir::Right: stays = d.ax > kStayThreshold; break;
    case Dir::None: return r;
  }
  // Staying is tested before switching, so latch Up with ay -5000 keeps reporting Up even with ax
  // at 20000.
  if (stays) {
    raise(r.flags, latch);
    return r;
  }
  bool vertical = latch == Dir::Up || latch == Dir::Down;
  if (vertical && switches(d.ax, d.ay)) {
    r.latch = d.ax < 0 ? Dir::Left : Dir::Right;
  } else if (!vertical && switches(d.ay, d.ax)) {
    r.latch = d.ay < 0 ? Dir::Up : Dir::Down;
  } else {
    // The latch is held but raises no flag: Up with ay -3000 and ax 6000 is silent, yet not
    // released.
    return r;
  }
  raise(r.flags, r.latch);
  return r;
}

Report latch_step(Dir latch, const Deflection& d) {
  switch (latch_band(stick_distance(d), latch != Dir::None)) {
    case LatchBand::Release: return Report{};
    case LatchBand::Engage: latch = engage(d); break;
    case LatchBand::Keep: break;
  }
  return report(latch, d);
}

double smooth_dt(double last_ticks, double now) {
  if (last_ticks > 0) {
    double elapsed = now - last_ticks;
    // A zero, negative or long gap falls through to the default, so a stall does not become one
    // large jump.
    if (elapsed > 0 && elapsed < 100) return elapsed / 1000.0;
  }
  return kDefaultDt;
}

bool stick_zooms(double rot_rx, double rot_ry) {
  return std::fabs(rot_ry) >= kZoomThreshold && std::fabs(rot_ry) > std::fabs(rot_rx);
}

double beyond_threshold(double abs_axis) {
  // 12000 maps to 0 and 32767 to 1; the clamps catch anything outside, such as a magnitude of
  // 32768.
  double n = (abs_axis - kZoomThreshold) / kAxisSpan;
  n = n > 0.0 ? n : 0.0;
  return n < 1.0 ? n : 1.0;
}

double stick_zoom_speed(double abs_rot_ry) {
  double n = beyond_threshold(abs_rot_ry);
  // The weights add up to 1, so full deflection gives the top speed, while n = 0.5 gives only
  // 0.3375 of it.
  double curve = 0.35 * n + 0.65 * (n * n);
  return kTopZoomSpeed * curve;
}

double zoom_target(double cur, double speed, double dt, bool zoom_in) {
  double factor = 1.0 + speed * dt;
  if (zoom_in) return cur * factor;
  // Dividing by the same factor makes zooming out undo an equal zoom in, until the snap to 1.0.
  double t = cur / factor;
  return t <= kZoomOutSnap ? 1.0 : t;
}

namespace {
double capped(double distance) { return distance < kStepCap ? distance : kStepCap; }
}  // namespace

double pan_distance(double abs_axis, double dt) {
  double n = beyond_threshold(abs_axis);
  // Full deflection gives 650 per second, or 10.4 in a 16 ms frame; the cap takes over above about
  // 38 ms.
  double vel = kPanBase + kPanRange * (n * n);
  return capped(vel * dt);
}

double scroll_distance(double abs_axis, double dt) {
  double n = beyond_threshold(abs_axis);
  double vel = kScrollBase + kScrollRange * (n * n);
  return capped(vel * dt);
}

int step_interval(bool reader, bool popup, long long step_count) {
  if (!reader) return 300;
  if (popup) return step_count > 0 ? 180 : 240;
  return step_count == 1 ? 550 : 450;
}

const PopupRow kPopupRowTable[5] = {
    {2.0, -1, 18.0, 60.0, false},  // text size
    {0.05, 2, 1.0, 2.2, true},     // line spacing
    {0.5, 1, 1.0, 3.0, true},      // paragraph spacing
    {0.1, 1, 0.8, 2.5, false},     // word spacing
    {5.0, -1, 10.0, 60.0, false},  // side margin
};

double round_decimal(double x, int ndigits) {
  if (!std::isfinite(x)) return x;
  // Fixed notation with the shortest form's rules is exact: it rounds the binary
  // value itself, ties to even, as the runtime's round does.
  char buf[400];
  // The largest double has 309 integer digits, so the buffer also has room for the sign, the point
  // and the popup rows' one or two decimals.
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, ndigits);
  double out = x;
  std::from_chars(buf, res.ptr, out);
  return out;
}

double popup_float_value(int row, double old, int delta) {
  const PopupRow& r = kPopupRowTable[row];
  // Rounding comes before clamping and stops binary error from piling up over repeated steps. The
  // row indexes the table unchecked, so it must be 1 to 3.
  double v = round_decimal(old + r.step * delta, r.ndigits);
  v = v < r.hi ? v : r.hi;
  return r.lo > v ? r.lo : v;
}

long long popup_int_value(int row, long long old, int delta) {
  const PopupRow& r = kPopupRowTable[row];
  // Rows 0 and 4 have whole steps, so the cast loses nothing; row 1's 0.05 would become 0.
  long long v = old + static_cast<long long>(r.step) * delta;
  long long hi = static_cast<long long>(r.hi), lo = static_cast<long long>(r.lo);
  v = v < hi ? v : hi;
  return lo > v ? lo : v;
}

}  // namespace switchyard::cont
