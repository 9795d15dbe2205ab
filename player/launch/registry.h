#pragma once
// The store of the launch counting and the machine's hardware names.
//
// User values live in "PlayerSDK.ini" in the folder "Morvane/Vek" of the user's configuration
// folder ($XDG_CONFIG_HOME when it is an absolute path, else ".config" in $HOME), one
// "name=value" per line (key_value_text.h). Reading never creates anything; the first write
// creates the folders and the file. Every write rewrites the whole file through a temporary file
// in the same folder and a rename, so that a reader sees the old or the new store, never half.
// A store larger than kMaxStoreBytes is not read (and so not rewritten).
//
// Machine values come from the kernel's text files under the system root (the file-system root
// unless set): the DMI vendor and product names and the first "model name" of the processor
// list. Each is read through a bounded buffer, cut at its line end and trimmed of blanks.
//
// Every operation returns true on success and reports failure only through that result.
// Threads: any; the store is not locked against other processes writing it at the same time
// (the last rename wins).

#include <cstdint>

#include "player/base/fixed_string.h"

namespace ZEL {

enum class MachineValue {
    SystemManufacturer,   // sys/class/dmi/id/sys_vendor
    SystemProductName,    // sys/class/dmi/id/product_name
    ProcessorNameString,  // the first "model name" line of proc/cpuinfo
};

struct Registry {
    static constexpr uint64_t kMaxStoreBytes = 1 << 20;
    // The value name of the analytics token in the store.
    static constexpr const char* kTokenValueName = "token";

    // The folder the machine values are read under; null or the empty text means "/". A root
    // longer than a fixed string of 1024 bytes is refused (false, root unchanged).
    static bool setSystemRoot(const char* root);
    static FixedString1024 systemRoot();

    // Appends the value's text to out (cut where a character begins when out is full). False
    // when the file cannot be read; an empty value reads as the empty text.
    static bool readMachineString(MachineValue value, FixedString2048& out);

    // Appends the stored text to out; false when the value is missing or does not fit.
    static bool readString(const char* valueName, FixedString2048& out);
    // A value of decimal digits only that fits into 64 bits.
    static bool readQword(const char* valueName, uint64_t* out);
    static bool hasValue(const char* valueName);
    // False when the value was not there.
    static bool deleteValue(const char* valueName);
    // False for a value without text or with a line break (see key_value_text.h for names).
    static bool writeString(const char* valueName, const FixedString2048& value);
    static bool writeQword(const char* valueName, uint64_t value);
};

}  // namespace ZEL
