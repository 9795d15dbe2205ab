#include "vrprocessor/tables/spac_synthesis_tables.h"

namespace vrprocessor {
namespace spac_synthesis_tables {

const float kSlowAlpha[kBands] = {0.05f,  0.05f, 0.05f,  0.05f, 0.05f, 0.05f,  0.05f,   0.055f,
                                  0.065f, 0.08f, 0.095f, 0.11f, 0.13f, 0.155f, 0.1801f, 0.21f,
                                  0.245f, 0.25f, 0.25f,  0.25f, 0.25f, 0.25f,  0.25f,   0.25f,
                                  0.25f,  0.25f, 0.25f,  0.25f, 0.25f, 0.25f,  0.25f,   0.25f};

const float kFastAlpha[kBands] = {0.2f,    0.2f, 0.2f, 0.2005f, 0.2496f, 0.3499f, 0.4501f, 0.5504f,
                                  0.6496f, 0.7f, 0.7f, 0.7f,    0.7f,    0.7f,    0.7f,    0.7f,
                                  0.7f,    0.7f, 0.7f, 0.7f,    0.7f,    0.7f,    0.7f,    0.7f,
                                  0.7f,    0.7f, 0.7f, 0.7f,    0.7f,    0.7f,    0.7f,    0.7f};

const float kNormExponent[kNormBands] = {1.0045f, 1.0138f, 1.0277f, 1.0462f, 1.0683f,
                                         1.1247f, 1.1936f, 1.2714f, 1.3535f, 1.4803f,
                                         1.6669f, 1.8032f, 1.907f,  1.9653f, 1.9874f};

const float kNormInverse[kNormBands] = {0.9956f, 0.9864f, 0.973f,  0.9558f, 0.936f,
                                        0.8891f, 0.8378f, 0.7866f, 0.7388f, 0.6756f,
                                        0.5999f, 0.5546f, 0.5244f, 0.5088f, 0.5032f};

}  // namespace spac_synthesis_tables
}  // namespace vrprocessor
