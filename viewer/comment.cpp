#include "viewer/comment.h"

// The title and the picture's text are not written yet: nothing goes to the
// console for a picture.
void print_comment(const char* path, uint8_t kind) {
    (void)path;
    (void)kind;
}
