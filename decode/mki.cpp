#include "decode/mki.h"

// MKI pictures are not shown yet: nothing is drawn, and the slide show waits
// after the file as after any picture.
uint8_t decode_mki(uint8_t kind) {
    (void)kind;
    return 0;
}
