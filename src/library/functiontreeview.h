#pragma once
// The function tree control (树型框1). Placeholder until the function library lands.

#include <QTreeWidget>

namespace library {

class FunctionTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit FunctionTreeView(QWidget *parent = nullptr);
};

} // namespace library
