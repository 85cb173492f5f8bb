// Plain constants the router shares: SDL's game-controller button ids and the
// geometry of the list screens.
#pragma once

namespace switchyard {

enum Button : int {
  A = 0,
  B = 1,
  X = 2,
  Y = 3,
  BACK = 4,
  GUIDE = 5,
  START = 6,
  LEFTSTICK = 7,
  RIGHTSTICK = 8,
  LEFTSHOULDER = 9,
  RIGHTSHOULDER = 10,
  DPAD_UP = 11,
  DPAD_DOWN = 12,
  DPAD_LEFT = 13,
  DPAD_RIGHT = 14,
};

// Not a button id: a button value that matches none of the above.
constexpr int kNoButton = -1;

inline bool is_dpad(int btn) { return btn >= DPAD_UP && btn <= DPAD_RIGHT; }

// Library and favourites: 4 grid columns, grid pages of 8, list windows of 8 rows.
constexpr long long kGridCols = 4;
constexpr long long kGridPage = 8;
constexpr long long kListRows = 8;
// Flashcards list window.
constexpr long long kCardRows = 4;
// Images tab of the table of contents.
constexpr long long kImgCols = 4;
// Page select steps.
constexpr long long kPageStepVert = 5;
constexpr long long kPageStepHoriz = 1;

}  // namespace switchyard
