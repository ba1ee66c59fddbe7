#pragma once
// The window's style: Fusion, with the few standard pictures the first screen asks for drawn from
// our own files. Fusion reads its own from PNG files, and the first PNG read loads every
// image-format plugin installed, which made the start-up several milliseconds slower.

#include <QProxyStyle>

namespace platform {

class ProgramStyle : public QProxyStyle {
public:
    ProgramStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

} // namespace platform
