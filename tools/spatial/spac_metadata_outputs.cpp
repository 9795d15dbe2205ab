// render options that write the direction metadata of an analysis processor (kind 8): a text
// list of every block's directions, and the metadata bitstreams the spatial decoder reads. Both
// read the processor's analysis metadata control, after configuration and after every block; a
// kind without that control refuses them as a usage error. The text list also serves the
// microphone-array renderers, whose band directions (before the listener's rotation) it reads.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/spatial/render_job.h"
#include "tools/spatial/spac_metadata_writer.h"
#include "tools/spatial/subcommands.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/controls.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/processors/spac/spac_band_directions.h"

namespace vekspatial {
namespace {

// Holds one output stream, either a file it opened or the borrowed standard output, and owned_
// tells the two apart. The destructor throws away the result of close(), so code that must know
// whether the data was written calls close() itself.
class File {
public:
    ~File() { close(); }
    // "-" is standard output.
    bool open(const std::string& path, const char* mode) {
        // Reopening first lets go of the stream held before; the result of that close is dropped.
        close();
        if (path == "-") {
            f_ = stdout;
            return true;
        }
        f_ = std::fopen(path.c_str(), mode);
        // Set only when fopen succeeded: after a failed open, f_ is null and owned_ false, and
        // close() then does nothing and returns true.
        owned_ = f_ != nullptr;
        return f_ != nullptr;
    }
    // Buffered bytes may fail to reach the disk only here, so the result of fclose or fflush
    // counts as a write error. Standard output is flushed but left open for the rest of the
    // program. Clearing both fields makes a second call harmless: it returns true, as does a call
    // on a File that was never opened.
    bool close() {
        bool ok = true;
        if (owned_)
            ok = std::fclose(f_) == 0;
        else if (f_)
            ok = std::fflush(f_) == 0;
        f_ = nullptr;
        owned_ = false;
        return ok;
    }
    std::FILE* get() const { return f_; }
    bool write(const std::vector<uint8_t>& bytes) {
        // An empty vector counts as success, since 0 bytes asked and 0 written compare equal.
        return std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size();
    }

private:
    std::FILE* f_ = nullptr;
    bool owned_ = false;
};

// take() stores the paths, start() finds the source of the directions and opens the files,
// afterBlock() appends one block, and finish() closes and reports late write errors. With neither
// option given, control_ and bands_ stay null and the later calls have nothing to do.
class MetadataOutputs final : public RenderExtension {
public:
    std::vector<Option> options() const override {
        return {
            {"--directions-out", "FILE|-",
             "every block's directions as text (kinds 3, 5, 6, 8; - stdout)"},
            {"--metadata-out", "PREFIX", "metadata bitstreams PREFIX.config.bin, .blocks.bin"},
        };
    }

    const char* help() const override {
        return "--directions-out writes, after every block, one line per band from the block\n"
               "metadata the analysis control holds (its last time slot), or from the band\n"
               "directions of a microphone-array renderer (kinds 3, 5 and 6, before rotation):\n"
               "  dir <block> <band> <azimuth_deg> <elevation_deg> <ratio>\n"
               "block from 0, band 0..31, angles in degrees (azimuth positive to the left,\n"
               "elevation positive up) with 3 decimals, ratio 0..1 with 4 decimals.\n"
               "--metadata-out writes the configuration bitstream once (PREFIX.config.bin:\n"
               "blockLength u16, an unused byte, timeSlots u16, bandCount u16, per band "
               "frequency,\n"
               "diffuse gain and direct gain as float bits, one group of all transport channels:\n"
               "count u8, per channel azimuth, elevation, distance as float bits) and every "
               "block's\n"
               "bitstream back to back (PREFIX.blocks.bin, 3 x timeSlots x bands bytes per block:\n"
               "per slot and band a 9-bit azimuth code round(az/pi*256), a 7-bit elevation code\n"
               "round(el/(pi/2)*63), both two's complement and limited, an 8-bit ratio code\n"
               "round(ratio*255)); most significant bit first.\n";
    }

    int take(const std::string& option, const std::string& value, std::string* error) override {
        // An empty string means "option not given" to start(), so an empty value has to be refused
        // here.
        if (value.empty()) {
            *error = option + " needs a file name";
            return kExitUsage;
        }
        (option == "--directions-out" ? directionsPath_ : metadataPrefix_) = value;
        return kExitOk;
    }

    int start(RenderJob& job, std::string* error) override {
        if (directionsPath_.empty() && metadataPrefix_.empty()) return kExitOk;
        control_ = job.processor->GetAnalysisMetadataControl();
        // The control counts only if it offers both parts. The code below and afterBlock()
        // dereference the two pointers without another test.
        if (control_ && (!control_->GetConfiguration() || !control_->GetBlockMetadata()))
            control_ = nullptr;
        // Band directions are looked up only without a control, so at most one of control_ and
        // bands_ is set and a block's directions are never written twice. The cast gives null for
        // a processor without that interface.
        bands_ = control_ ? nullptr
                          : dynamic_cast<const vrprocessor::ISpacBandDirections*>(job.processor);
        // Without a control the bitstreams are refused even if band directions exist, because
        // those carry no configuration or time slots. The text list alone passes if
        // BandDirections() is not null.
        if (!control_ && (!metadataPrefix_.empty() || !bands_ || !bands_->BandDirections())) {
            *error =
                "--metadata-out needs a processor with analysis metadata (kind 8), "
                "--directions-out one with metadata or band directions (kinds 3, 5, 6, 8); kind " +
                std::to_string(job.kind) + " has none";
            return kExitUsage;
        }
        if (!directionsPath_.empty() && !directions_.open(directionsPath_, "w")) {
            *error = "cannot write " + directionsPath_;
            return kExitFailed;
        }
        // With the text list alone, blocks_ stays closed, and afterBlock() takes that as the sign
        // to skip the bitstream. Past this line control_ is not null, since the test above refused
        // a prefix without one.
        if (metadataPrefix_.empty()) return kExitOk;
        const std::string configPath = metadataPrefix_ + ".config.bin";
        std::vector<uint8_t> config;
        File configFile;
        // The bytes are built before the file is opened, so a refused configuration leaves no
        // .config.bin behind.
        if (!write_spac_config(*control_->GetConfiguration(), job.block, &config, error))
            return kExitFailed;
        // The close belongs to the test: a full disk may show only when the buffer is flushed.
        if (!configFile.open(configPath, "wb") || !configFile.write(config) ||
            !configFile.close()) {
            *error = "cannot write " + configPath;
            return kExitFailed;
        }
        blocksPath_ = metadataPrefix_ + ".blocks.bin";
        if (!blocks_.open(blocksPath_, "wb")) {
            *error = "cannot write " + blocksPath_;
            return kExitFailed;
        }
        return kExitOk;
    }

    int afterBlock(RenderJob& job, std::string* error) override {
        if (bands_ && directions_.get()) write_band_directions(job.blockIndex);
        if (!control_) return kExitOk;
        // Fetched anew for every block, so no pointer to the metadata is kept from one block to
        // the next.
        const vrprocessor::SpacBlockMetadata& m = *control_->GetBlockMetadata();
        if (directions_.get() && m.timeSlots > 0) {
            // Slots count from 0, so with 4 time slots the row read is 3. The test above keeps a
            // block without slots from indexing row -1; it writes no lines.
            const int slot = m.timeSlots - 1;
            for (int b = 0; b < m.bandCount; ++b)
                write_direction(job.blockIndex, b, m.azimuth[slot][b], m.elevation[slot][b],
                                m.ratio[slot][b]);
        }
        if (blocks_.get()) {
            // write_spac_block() appends, so without this each block would be written again with
            // all the later ones. Clearing keeps the vector's capacity for the next block.
            bytes_.clear();
            if (!write_spac_block(m, &bytes_, error)) return kExitFailed;
            if (!blocks_.write(bytes_)) {
                *error = "cannot write " + blocksPath_;
                return kExitFailed;
            }
        }
        return kExitOk;
    }

    // Either close() returns true for a file that was not opened, so this also serves a run with
    // one option or none. If the text list fails, blocks_ is left to its destructor.
    int finish(RenderJob& job, std::string* error) override {
        if (!directions_.close()) {
            *error = "cannot write " + directionsPath_;
            return kExitFailed;
        }
        if (!blocks_.close()) {
            *error = "cannot write " + blocksPath_;
            return kExitFailed;
        }
        return kExitOk;
    }

private:
    // Angles in radians.
    void write_direction(int block, int band, float azimuth, float elevation, float ratio) {
        // Block 7, band 3 at azimuth pi/2, elevation 0 and ratio 0.5 gives "dir 7 3 90.000 0.000
        // 0.5000".
        std::fprintf(directions_.get(), "dir %d %d %.3f %.3f %.4f\n", block, band,
                     vrprocessor::rad_to_deg(azimuth), vrprocessor::rad_to_deg(elevation), ratio);
    }
    void write_band_directions(int block) {
        // The number of lines follows d.count, and d.value fills the ratio column. start() has
        // checked that BandDirections() is not null.
        const vrprocessor::SourceDirections& d = *bands_->BandDirections();
        for (int b = 0; b < d.count; ++b)
            write_direction(block, b, d.azimuth[b], d.elevation[b], d.value[b]);
    }

    std::string directionsPath_;
    std::string metadataPrefix_;
    std::string blocksPath_;
    // Borrowed from the job's processor and not deleted here, so the processor must outlive the
    // last afterBlock().
    vrprocessor::IAnalysisMetadataControl* control_ = nullptr;
    const vrprocessor::ISpacBandDirections* bands_ = nullptr;
    File directions_;
    File blocks_;
    std::vector<uint8_t> bytes_;
};

}  // namespace
}  // namespace vekspatial

VEK_SPATIAL_RENDER_EXTENSION(kMetadataOutputsRegistered, vekspatial::kRankOutput,
                             vekspatial::MetadataOutputs)
