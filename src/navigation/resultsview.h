#pragma once
// The "查找结果" page: headings and result lines, each result line a link to a place in a file
// or an open document. Lines are added in batches as a search streams them in.

#include <QPlainTextEdit>
#include <QPointer>
#include <optional>
#include <vector>

namespace navigation {

struct ResultTarget {
    QString path;               // the file; empty for a document without one
    QPointer<QObject> document; // the open document the result was found in, if any
    long line = 0;              // 0-based
    long column = 0;            // 0-based byte offset in the line
};

class ResultsView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ResultsView(QWidget *parent = nullptr);

    void clearResults();
    // A line that leads nowhere (a heading, a summary).
    void addText(const QString &text);
    // Several lines at once; each leads to its target (nullopt: to nowhere).
    void addLines(const QStringList &lines,
                  const std::vector<std::optional<ResultTarget>> &targets);
    int resultCount() const { return m_results; }
    // The target of a line (0-based block), if it has one.
    std::optional<ResultTarget> targetOf(int block) const;
    // Acts as a click on the line.
    void activateLine(int block);

signals:
    void activated(const navigation::ResultTarget &target);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::vector<std::optional<ResultTarget>> m_targets; // by block
    int m_results = 0;
    bool m_fontSet = false;
};

} // namespace navigation
