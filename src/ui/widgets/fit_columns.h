#pragma once
// How many columns of at least `least` px, `spacing` px apart, fit side by side in `room` px: at most
// `most`, never fewer than one.
inline int columns_that_fit(int most, int least, int spacing, int room) {
  int columns = most < 1 ? 1 : most;
  while (columns > 1 && columns * least + (columns - 1) * spacing > room) --columns;
  return columns;
}
