// vek-spacdec: runs the spatial audio decoder library from the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/help_option.h"
#include "tools/spacdec/spacdec_commands.h"
#include "tools/spacdec/spacdec_run.h"

namespace {

// The text contains "%.9g", so it must be printed as data, through fputs or as the argument of a
// "%s". Used as a format string it would make printf read an argument that is not there.
const char kUsage[] =
    "usage: vek-spacdec raw|file|parse ...\n"
    "\n"
    "  raw CONFIG.bin BLOCKS.bin IN.wav OUT.wav [--mode binaural|loudspeakers] [--outputs N]\n"
    "      [--layout NAME] [--in-format 1|2|3] [--out-format 1|2|3] [--header HEX]\n"
    "      [--yaw D --pitch D --roll D]\n"
    "    Decodes IN's transport channels with decoder \"spac-raw\". BLOCKS is cut into blocks of\n"
    "    3 x timeSlots x bands bytes (a short last piece is passed as it is); each goes with the\n"
    "    next block of IN's frames (the last one zero-padded) while IN lasts. BLOCKS must have a\n"
    "    block for every block of IN. The 6-byte header (rate u32, channels i16, big-endian)\n"
    "    comes from IN; --header HEX replaces it.\n"
    "    Formats: 1 int16, 2 int24, 3 float. OUT is 16-bit for format 1, else 32-bit float.\n"
    "  file CLIP.mp4 OUT.wav [--yaw D --pitch D --roll D]\n"
    "    Decodes a clip's AAC track with its spatial-audio metadata track (decoder \"spac\"),\n"
    "    binaurally, to 16-bit WAV; the audio track's edit (encoder priming) is cut. A clip whose\n"
    "    spatial sound the player would refuse (and play as plain sound) is refused.\n"
    "  parse CONFIG.bin [BLOCKS.bin]\n"
    "    Prints the metadata as the decoder reads it, floats as %.9g:\n"
    "      config <blockLength> <timeSlots> <bands> <groups> <channels>\n"
    "      band <b> <freq> <diffuse> <direct>\n"
    "      channel <i> <az> <el> <dist>\n"
    "      meta <block> <slot> <band> <az_rad> <el_rad> <ratio>\n"
    "\n"
    "Angles are degrees; positive yaw turns the head to the left. A non-zero decoder result\n"
    "prints as \"init|decode|orientation <code>\" and exits with status 1; usage errors exit 2.\n"
    "OUT is written beside its place and takes it when the run succeeds: a run that fails or\n"
    "is stopped (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ; it then exits with\n"
    "128 + the signal) leaves no OUT, and an OUT that was there as it was. OUT may not be one\n"
    "of the inputs.\n";

}  // namespace

int main(int argc, char** argv) {
    // Looked for before the subcommand, so that a call for help is not answered as an unknown
    // command or a missing argument.
    if (vektools::asksForHelp(argc, argv)) return vektools::printHelp(kUsage);
    // argv[1] is read just below and exists only from argc 2 on.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return vekspacdec::kExitUsage;
    }
    const std::string command = argv[1];
    // Subcommands see only their own arguments: "file A B" arrives with argc 4 and is passed on as
    // argc 2, with A at argv[0]. What they return becomes the exit status.
    if (command == "raw") return vekspacdec::run_raw(argc - 2, argv + 2);
    if (command == "file") return vekspacdec::run_file(argc - 2, argv + 2);
    // argv + argc is the end of the range, so "parse" without arguments passes an empty vector and
    // run_parse has to deal with that.
    if (command == "parse")
        return vekspacdec::run_parse(std::vector<std::string>(argv + 2, argv + argc));
    // Names the rejected word before the usage text, and exits with the same status as a missing
    // subcommand.
    std::fprintf(stderr, "vek-spacdec: unknown subcommand '%s'\n%s", command.c_str(), kUsage);
    return vekspacdec::kExitUsage;
}
