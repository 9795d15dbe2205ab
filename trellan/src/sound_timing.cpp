#include "trellan/src/sound_timing.h"

#include <algorithm>

#include "trellan/src/properties.h"

namespace trellan {

namespace {

// An AAC access unit decodes to 1024 (or 960) samples at its core rate, which the
// AudioSpecificConfig gives. A sample entry without one gives its own rate field, which for
// HE-AAC is the rate after SBR doubles it: there a unit lasts up to 2048 samples.
constexpr uint32_t kUnitSamples = 1024;
constexpr uint32_t kUnitSamplesAtEntryRate = 2048;
// HE-AAC timed at its output rate has deltas of 2048 for units of 1024 at the core rate; a
// table read at the core rate whose deltas are nearer 2048 than 1024 is timed so.
constexpr uint64_t kDoubledAverageSamples = 1536;
// The deltas of a track read at the right timescale are its units' lengths, give or take a
// shorter last one: on average at least half the shortest unit (960 samples).
constexpr uint64_t kShortestAverageSamples = 480;
// A table may claim more than its units play (a camera's writer leaves a gap where it lost
// sound), but not more than twice the longest they can play, plus a second for the shortest
// tracks: that is no gap but damage, and it held a player for days on a silent last picture.
constexpr uint64_t kClaimFactor = 2;

using u128 = unsigned __int128;

// `count` samples of `delta` track units each.
struct Run {
    uint64_t count;
    uint32_t delta;
};

// The longest an access unit of the track lasts: `samples` at `rate`. rate 0: a description is
// not AAC or gives no rate, which leaves the track as it is.
struct UnitLength {
    uint32_t rate = 0;
    uint32_t samples = 0;
    bool coreRate = false;     // the rate is the AudioSpecificConfig's
    bool damagedRate = false;  // a rate the track gives lies below every AAC rate
};

// AAC's lowest sampling rate. A configuration or sample entry that gives less (an explicit
// rate of 1 Hz) is damaged: at 1 Hz an access unit would last 17 minutes, and the table's
// bound would let a few seconds of sound claim days.
constexpr uint32_t kLowestAacRate = 7350;

// The longest a unit of one AAC description lasts. Its configuration's rate is the core rate;
// when that is damaged, the entry's rate field, then the media header's timescale (a sound
// track's is its rate, or the doubled rate of HE-AAC) stand in for it, each with units of up to
// 2048 samples; when none is a rate AAC has, the lowest rate bounds the track, with which no
// unit lasts longer.
UnitLength aacUnit(const SampleDescription& d, uint32_t timescale) {
    Bytes asc;
    uint32_t channels = 0, configRate = 0;
    const bool configured = d.hasEsds && parseEsdsDecoderSpecificInfo(d.esds, asc) &&
                            parseAudioSpecificConfig(asc, channels, configRate);
    if (configured && configRate >= kLowestAacRate) return {configRate, kUnitSamples, true, false};
    // Without a configuration the reader reports the entry's rate, as it did before a rate was
    // judged: a track whose entry gives none stays as it is.
    if (!configured && d.entrySampleRate == 0) return UnitLength();
    if (d.entrySampleRate >= kLowestAacRate)
        return {d.entrySampleRate, kUnitSamplesAtEntryRate, false, true};
    if (timescale >= kLowestAacRate) return {timescale, kUnitSamplesAtEntryRate, false, true};
    return {kLowestAacRate, kUnitSamples, false, true};
}

UnitLength longestUnit(const Track& t) {
    UnitLength longest;
    bool damagedRate = false;
    for (const SampleDescription& d : t.descriptions) {
        if (!d.audio || d.format != "mp4a") return UnitLength();
        const UnitLength unit = aacUnit(d, t.timescale);
        if (unit.rate == 0) return UnitLength();
        damagedRate |= unit.damagedRate;
        // The longer of the two in seconds: samples / rate.
        if (longest.rate == 0 ||
            uint64_t(unit.samples) * longest.rate > uint64_t(longest.samples) * unit.rate) {
            longest = unit;
        }
    }
    longest.damagedRate = damagedRate;
    return longest;
}

// Whether `units` at `timescale` last longer than n access units can play.
bool claimsTooMuch(u128 units, uint32_t timescale, uint64_t n, const UnitLength& unit) {
    // units / timescale > kClaimFactor * n * unit.samples / unit.rate + 1 second
    return units * unit.rate > (u128(kClaimFactor) * n * unit.samples + unit.rate) * timescale;
}

// The track's length in track units, in 128 bits: a hostile table's sum may pass 2^64.
u128 claimedUnits(const Track& t) {
    const uint32_t n = t.sampleCount();
    return u128(t.decodeTime(n - 1)) + t.duration(n - 1) - t.decodeTime(0);
}

// The track's deltas as runs, in decoding order.
std::vector<Run> deltaRuns(const Track& t) {
    std::vector<Run> runs;
    auto add = [&runs](uint64_t count, uint32_t delta) {
        if (count == 0) return;
        if (!runs.empty() && runs.back().delta == delta) {
            runs.back().count += count;
        } else {
            runs.push_back({count, delta});
        }
    };
    const uint32_t n = t.sampleCount();
    if (t.timeRuns.empty()) {
        for (uint32_t i = 0; i < n; ++i) add(1, t.duration(i));
        return runs;
    }
    // Runs may start past a table cut at the end of the file.
    for (size_t r = 0; r < t.timeRuns.size(); ++r) {
        const uint32_t first = std::min(t.timeRuns[r].firstSample, n);
        const uint32_t end =
            r + 1 < t.timeRuns.size() ? std::min(t.timeRuns[r + 1].firstSample, n) : n;
        if (end > first) add(end - first, t.timeRuns[r].delta);
    }
    return runs;
}

// Puts the runs back as the track's decoding times from its first sample's, kept as runs when
// they are well under one per sample, as the table's reading keeps them.
void storeRuns(Track& t, const std::vector<Run>& runs) {
    const uint64_t n = t.sampleCount();
    uint64_t time = t.decodeTime(0);
    std::vector<TimeRun> timeRuns;
    Column<uint64_t> decodeTimes;
    const bool asRuns = runs.size() <= n / 4;
    if (!asRuns) decodeTimes.resize(n);
    uint64_t sample = 0;
    for (const Run& r : runs) {
        if (asRuns) {
            timeRuns.push_back({static_cast<uint32_t>(sample), r.delta, time});
            time += r.count * r.delta;
            sample += r.count;
            continue;
        }
        for (const uint64_t end = sample + r.count; sample < end; ++sample, time += r.delta)
            decodeTimes[sample] = time;
    }
    t.timeRuns.swap(timeRuns);
    t.decodeTimes.swap(decodeTimes);
    t.lastDuration = runs.empty() ? 0 : runs.back().delta;
}

// The delta most of the track's samples have among those no longer than `longest`, 0 when none
// is.
uint32_t usualDelta(const std::vector<Run>& runs, uint32_t longest) {
    std::vector<Run> plausible;
    for (const Run& r : runs) {
        if (r.delta > 0 && r.delta <= longest) plausible.push_back(r);
    }
    std::sort(plausible.begin(), plausible.end(),
              [](const Run& a, const Run& b) { return a.delta < b.delta; });
    uint32_t best = 0;
    uint64_t bestCount = 0;
    for (size_t i = 0; i < plausible.size();) {
        uint64_t count = 0;
        size_t j = i;
        for (; j < plausible.size() && plausible[j].delta == plausible[i].delta; ++j)
            count += plausible[j].count;
        if (count > bestCount) {
            best = plausible[i].delta;
            bestCount = count;
        }
        i = j;
    }
    return best;
}

// Track units of `samples` at `rate`, rounded up, within [1, 2^32-1].
uint32_t unitsOf(uint64_t samples, uint32_t timescale, uint32_t rate) {
    const u128 units = (u128(samples) * timescale + rate - 1) / rate;
    return static_cast<uint32_t>(std::min<u128>(std::max<u128>(units, 1), UINT32_MAX));
}

// Where the track's last sample ends on the movie's timeline, in seconds.
long double timelineEnd(const Track& t, uint32_t movieTimescale) {
    const uint32_t n = t.sampleCount();
    int32_t largestOffset = 0;
    for (int32_t offset : t.compositionOffsets) largestOffset = std::max(largestOffset, offset);
    const long double media = (long double)(t.decodeTime(n - 1)) + t.duration(n - 1) +
                              largestOffset - (long double)(t.editMediaTime);
    return (long double)(t.editDelayMovieUnits) / movieTimescale + media / t.timescale;
}

// The latest end on the movie's timeline, in seconds, of the tracks of a type that have samples;
// -1 when there are none.
long double latestEnd(const std::vector<Track>& tracks, uint32_t typeFlag,
                      uint32_t movieTimescale) {
    long double end = -1;
    for (const Track& t : tracks) {
        if (!(t.typeFlags & typeFlag) || t.sampleCount() == 0 || t.timescale == 0) continue;
        end = std::max(end, timelineEnd(t, movieTimescale));
    }
    return end;
}

}  // namespace

void mendSoundTable(Track& t) {
    const UnitLength unit = longestUnit(t);
    const uint64_t n = t.sampleCount();
    if (unit.rate == 0 || n == 0 || t.timescale == 0) return;
    if (unit.damagedRate) t.timingRepairs |= TRELLAN::kTimingRepairRateIgnored;
    const u128 claimed = claimedUnits(t);
    if (!claimsTooMuch(claimed, t.timescale, n, unit)) return;

    // A header whose timescale is the sound's own rate (or the doubled one) does not lie: the
    // deltas do.
    const bool ownRate =
        t.timescale == unit.rate || uint64_t(t.timescale) == 2 * uint64_t(unit.rate);
    const bool doubled = unit.coreRate && claimed >= u128(n) * kDoubledAverageSamples;
    const uint64_t rateTimescale = uint64_t(unit.rate) * (doubled ? 2 : 1);
    if (!ownRate && rateTimescale <= UINT32_MAX &&
        !claimsTooMuch(claimed, static_cast<uint32_t>(rateTimescale), n, unit) &&
        claimed >= u128(n) * kShortestAverageSamples) {
        t.timescale = static_cast<uint32_t>(rateTimescale);
        t.timingRepairs |= TRELLAN::kTimingRepairTimescaleReplaced;
    } else {
        const uint32_t longest = unitsOf(unit.samples, t.timescale, unit.rate);
        std::vector<Run> runs = deltaRuns(t);
        uint32_t usual = usualDelta(runs, longest);
        if (usual == 0) usual = unitsOf(kUnitSamples, t.timescale, unit.rate);
        for (Run& r : runs) {
            if (r.delta > longest) r.delta = usual;
        }
        storeRuns(t, runs);
        t.timingRepairs |= TRELLAN::kTimingRepairLongDeltasCut;
        // A timescale too coarse to give a unit its length (1 unit a second) leaves a unit no
        // shorter than one of its units: the track then takes its times from its data alone.
        if (claimsTooMuch(claimedUnits(t), t.timescale, n, unit)) {
            storeRuns(t, {{n, kUnitSamples}});
            t.timescale = unit.rate;
            t.mediaDuration = static_cast<uint64_t>(claimedUnits(t));  // its units meant nothing
            t.timingRepairs |= TRELLAN::kTimingRepairTimescaleReplaced;
        }
    }
    // A header that claims as much as the damaged table gives the track's length no better.
    if (t.durationKnown && claimsTooMuch(t.mediaDuration, t.timescale, n, unit))
        t.mediaDuration = static_cast<uint64_t>(claimedUnits(t));
}

void mendVideoDelays(std::vector<Track>& tracks, uint32_t movieTimescale) {
    if (movieTimescale == 0) return;
    const long double soundEnd = latestEnd(tracks, TRELLAN::kTrackTypeAudio, movieTimescale);
    if (soundEnd < 0) return;
    for (Track& t : tracks) {
        if (!(t.typeFlags & TRELLAN::kTrackTypeVideo) || t.sampleCount() == 0 || t.timescale == 0 ||
            t.editDelayMovieUnits == 0) {
            continue;
        }
        const long double delay = (long double)(t.editDelayMovieUnits) / movieTimescale;
        const long double ownLength = (long double)(t.totalDuration()) / t.timescale;
        if (delay < soundEnd || delay <= ownLength + 1) continue;
        t.editDelayMovieUnits = 0;
        t.editDelayTrackUnits = 0;
        t.timingRepairs |= TRELLAN::kTimingRepairDelayIgnored;
    }
}

void mendSoundDelays(std::vector<Track>& tracks, uint32_t movieTimescale) {
    if (movieTimescale == 0) return;
    const long double picturesEnd = latestEnd(tracks, TRELLAN::kTrackTypeVideo, movieTimescale);
    if (picturesEnd < 0) return;
    for (Track& t : tracks) {
        if (!(t.typeFlags & TRELLAN::kTrackTypeAudio) || t.sampleCount() == 0 ||
            t.editDelayMovieUnits == 0) {
            continue;
        }
        if ((long double)(t.editDelayMovieUnits) / movieTimescale < picturesEnd) continue;
        t.editDelayMovieUnits = 0;
        t.editDelayTrackUnits = 0;
        t.timingRepairs |= TRELLAN::kTimingRepairDelayIgnored;
    }
}

}  // namespace trellan
