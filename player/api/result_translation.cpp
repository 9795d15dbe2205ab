/*
 * Translates numbers between the internal and public sides with stateless switches and range
 * checks. Several internal codes share one public value, so errors and states cannot be mapped
 * back.
 */
#include "player/api/result_translation.h"

namespace ZEL {

// Translate a code once only, since the numberings overlap: internal 202 becomes 201, and a second
// pass would make it 200. Codes 3 and 4 swap order on the way out, and an unlisted code becomes
// 101.
int toPublicError(int code) {
    switch (code) {
        case 0:
            return 0;
        case 1:
        case 2:
            return 1;
        case 3:
            return 3;
        case 4:
            return 2;
        case 100:
            return 100;
        case 200:
        case 201:
            return 200;
        case 202:
            return 201;
        case 203:
            return 202;
        case 300:
            return 300;
        case 301:
            return 301;
        case 400:
            return 400;
        case 401:
            return 401;
        case 402:
        case 403:
        case 404:
            return 402;
        default:
            return 101;
    }
}

// State 8 has no case and gives -1, so 9 and 10 move down to 7 and 8.
int toPublicState(int state) {
    switch (state) {
        case -1:
        case 0:
            return 0;
        case 1:
        case 2:
            return 1;
        case 3:
            return 2;
        case 4:
            return 3;
        case 5:
            return 4;
        case 6:
            return 5;
        case 7:
            return 6;
        case 9:
            return 7;
        case 10:
            return 8;
        default:
            return -1;
    }
}

// Public mode 2 becomes 3; this function never returns renderer mode 2.
int toRendererOutputMode(int mode) {
    switch (mode) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return 3;
        default:
            return -1;
    }
}

// -1 is both an accepted format and the answer for one out of range.
int toRendererSampleFormat(int format) {
    return (format >= -1 && format <= 3) ? format : -1;
}

int toPublicReadResult(int result) {
    return (result >= 0 && result <= 5) ? result : -1;
}

}  // namespace ZEL
