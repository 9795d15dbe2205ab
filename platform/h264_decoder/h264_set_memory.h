// The parameter sets a stream brought in band, each remembered with the sample it came in, so
// that a decoder sent elsewhere in the stream (a seek, a step back, a loop to the start) is handed
// the sets a play from the start has in force there: the sample entry's, overridden by those the
// samples read with the same entry brought before that point, and only those. libavcodec keeps
// the sets it was handed last over a flush: after a seek back across a change of in-band sets it
// decoded the earlier pictures with the later sets (a clip whose first part's sets are its
// entry's and whose second part brings others of the same ids in band showed the first part
// broken until it ended), while a plain re-send of the entry's sets would undo the right sets
// that a stream behind a stale entry brings in its first sample only.
//
// Positions are the samples' numbers in the track's decoding order. A seek lands on a key frame
// and decodes on from there to its target: the sets in force at the first packet after a flush
// are all that is handed over, the packets after it bring their own. A run is the stretch of
// samples read with one sample entry: where the entry changes between two packets read in a row,
// the later one starts a run, and the sets remembered in one run never apply in another, nor
// those read with another entry. Samples never read bring nothing: a seek beyond what was read
// gets the sets in force where the reading stopped (so that the stream behind a stale entry plays
// on with the sets of its first sample), a seek into samples of an entry never read that entry's
// sets alone. Members of an alternate group whose records are byte for byte the same share one
// entry, and their samples, numbered alike, share the memory.
//
// Memory: a set is remembered only where it changes what is in force (sets repeated in front of
// every key frame cost nothing), by slot: 32 sequence and 256 picture parameter set ids, at most
// 8 and 2 KiB each as the unit filter keeps them. The changes take at most kMaxChangeBytes
// together, each counted with kChangeOverheadBytes and, for a picture parameter set, the sequence
// parameter set it took; past that the earliest are folded into one set a slot, the latest of
// them, which still holds for every later position (a seek before the changes kept gets the
// entry's sets, as one into samples never read does). A stream that changes its sets at every
// sample costs no more than one that changes them a thousand times: the changes' budget, and the
// sets in force, the entry's and the folded ones, one a slot each (under 3 MiB each with the
// sequence parameter sets the picture parameter sets took): under 10 MiB whatever the file.
// Threads: one at a time, the decoder's feeder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace vekplatform {

class H264SetMemory {
public:
    // What the remembered changes may take together...
    static constexpr size_t kMaxChangeBytes = 1 << 20;
    // ...each counted with its set's bytes and this for its bookkeeping (two tree nodes, a
    // shared set, its vector and their allocations): about 4,000 changes of small sets.
    static constexpr size_t kChangeOverheadBytes = 256;
    // Runs remembered at most: where a file alternates its entries at every sample, the earliest
    // are forgotten (the entry a set was read with still keeps it out of other entries' runs).
    static constexpr size_t kMaxRunStarts = 1024;

    H264SetMemory();
    ~H264SetMemory();
    H264SetMemory(const H264SetMemory&) = delete;
    H264SetMemory& operator=(const H264SetMemory&) = delete;

    // The sets of a sample entry (NAL units each behind a 4-byte length, as the decoder hands
    // them to libavcodec in front of the next packet), `entry` telling one entry from another.
    // Handed between two packets read in a row, they start a run at the next packet.
    void enterEntry(uint64_t entry, const uint8_t* sets, size_t size);
    // Sets added to the current entry's (the same form).
    void addEntrySets(const uint8_t* sets, size_t size);
    // The units of the packet of sample `position` (the same form, as the unit filter kept
    // them), once libavcodec took it.
    void tookPacket(int64_t position, const uint8_t* units, size_t size);
    // libavcodec was flushed: the next packet may come from anywhere.
    void flushed();
    // For the first packet after a flush, that of sample `position`: the sets to put in front
    // of it after the entry's own (`entrySets`, the same form): those the samples of its run
    // brought before it, the latest of each slot, in the order they came, each picture
    // parameter set behind the sequence parameter set it took as it came where another of that
    // id followed it. Empty where the entry's sets are all there is.
    std::vector<uint8_t> setsInForce(int64_t position, const uint8_t* entrySets, size_t size);
    void clear();
    // What the remembered changes count (at most kMaxChangeBytes after each packet).
    size_t changeBytes() const { return changeBytes_; }
    size_t changeCount() const { return changes_.size(); }

private:
    // 32 sequence parameter set ids, then 256 picture parameter set ids.
    static constexpr int kSpsSlots = 32;
    static constexpr int kSlots = kSpsSlots + 256;
    struct Set;
    using SetRef = std::shared_ptr<const Set>;
    struct Change {
        int64_t position = 0;
        uint64_t order = 0;  // the order the changes came in, within a packet too
        uint64_t entry = 0;  // the entry its sample was read with
        SetRef set;
    };
    // Takes the sets of the units into the running sets (what libavcodec holds once it read
    // them); each slot's last set goes into `last`, and the slot of every set taken, in order,
    // into `slots` (either null: not kept).
    void observe(const uint8_t* units, size_t size, SetRef* last,
                 std::vector<int>* slots = nullptr);
    void remember(int64_t position, int slot, const SetRef& set);
    // The change in force for the slot at `position` under the current entry, within the run
    // that starts at runStart; null where the entry's set (or none) is.
    const Change* inForce(int slot, int64_t position, int64_t runStart) const;
    int64_t runStartAt(int64_t position) const;
    void foldEarliest();
    static size_t costOf(const Set& set);
    static bool sameSet(const Set* a, const Set* b);

    SetRef running_[kSlots];  // as libavcodec holds them, as far as the sets handed to it tell
    SetRef entrySets_[kSlots];
    uint64_t entry_ = 0;
    std::map<std::pair<int, int64_t>, Change> changes_;  // by slot and position
    std::set<std::pair<int64_t, int>> byPosition_;       // the same, by position
    Change folded_[kSlots];                              // the latest change folded, by slot
    std::map<int64_t, uint64_t> runStarts_;              // position -> entry
    bool continuing_ = false;                            // a packet was taken since the last flush
    bool runStartPending_ = false;
    uint64_t order_ = 0;
    size_t changeBytes_ = 0;
};

}  // namespace vekplatform
