#pragma once
// The one face of the installed CJK font that the window uses: the face fontconfig gives the code
// editor's monospaced font for Chinese characters. Other widgets name it as their fallback so that
// the font file's second face is never loaded.

namespace platform {

inline constexpr char kChineseFace[] = "WenQuanYi Micro Hei Mono";

} // namespace platform
