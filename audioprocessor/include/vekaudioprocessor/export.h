#pragma once
// Marks the exported interface of vekaudioprocessor; everything else stays inside the library.
#define VEKAUDIOPROCESSOR_API __attribute__((visibility("default")))
