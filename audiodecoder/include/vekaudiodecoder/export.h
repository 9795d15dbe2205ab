#pragma once
// Marks the exported interface of vekaudiodecoder; everything else stays inside the library.
#define VEKAUDIODECODER_API __attribute__((visibility("default")))
