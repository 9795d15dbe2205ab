#pragma once
// Process-wide registry of processor factories by kind (ProcessorKind). Each shared library that
// links the processing library has its own registry (symbols stay hidden inside it).
// Empty until Initialize; not guarded: Initialize must not run while any Create runs.
// Only kinds whose processor class exists are registered; Create answers null for the others,
// and the facade reports that as a processor that cannot be made.
#include <functional>
#include <map>

#include "vrprocessor/framework/base_processor.h"

namespace vrprocessor {

class ProcessorRegistry {
public:
    using Factory = std::function<IProcessor*()>;

    // Empties the registry, then registers every built-in factory.
    static void RegisterAll();
    // RegisterAll; true on success.
    static bool Initialize();
    // A new processor of `kind`, owned by the caller (delete through IProcessor); null when no
    // factory is registered under `kind` or memory runs out.
    static IProcessor* Create(int kind);
    // Registers (or replaces) the factory of one kind: for a library that carries processors of
    // its own, and for tests.
    static void Register(int kind, Factory factory);
    // Number of registered kinds.
    static int Size();
    // Empties the registry (for tests and unloading).
    static void Clear();

private:
    static std::map<int, Factory>& map();
};

}  // namespace vrprocessor
