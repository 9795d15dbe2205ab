// The one place where internal result codes and provider states become the public numbering,
// and where the public audio parameters become the audio renderer's.
#pragma once

namespace ZEL {

int toPublicError(int resultCode);     // VEK::ErrorCode
int toPublicState(int providerState);  // VEK::PlaybackState (-1 for states never reported)
int toRendererOutputMode(int publicMode);
int toRendererSampleFormat(int publicFormat);
int toPublicReadResult(int rendererResult);

}  // namespace ZEL
