// The reading screens' own buttons and the triggers: not handled yet; a press there
// goes no further than the d-pad step.
#include "input/router.h"

namespace sy {
void press_comic_reader(const Call&, int) {}
void press_page_select(const Call&, int) {}
void press_reader(const Call&, int) {}
void press_toc(const Call&, int) {}
void press_image_view(const Call&, int) {}
void axis_motion(const Call&, PyObject*) {}
}  // namespace sy
