#pragma once
// The "在文件中查找" window: what to find, where and in which files. It only says what the
// user asked for; the controller searches.

#include "navigation/filesearch.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace navigation {

class SearchWindow : public QWidget {
    Q_OBJECT
public:
    explicit SearchWindow(QWidget *parent = nullptr);

    // The controls as they stand now.
    FileSearchRequest request() const;
    void setFolder(const QString &folder);
    void setPattern(const QString &pattern);
    void setSearching(bool searching);

    QLineEdit *patternEdit() const { return m_pattern; }
    QLineEdit *folderEdit() const { return m_folder; }
    QLineEdit *filesEdit() const { return m_files; }
    QCheckBox *regexBox() const { return m_regex; }
    QCheckBox *caseBox() const { return m_case; }
    QCheckBox *wordBox() const { return m_word; }
    QPushButton *findButton() const { return m_find; }
    QPushButton *stopButton() const { return m_stop; }

signals:
    void searchRequested(const navigation::FileSearchRequest &request);
    void stopRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *m_pattern, *m_folder, *m_files;
    QCheckBox *m_regex, *m_case, *m_word;
    QPushButton *m_find, *m_stop;
};

} // namespace navigation
