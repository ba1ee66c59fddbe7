#pragma once
// Page "调试输出": a header line saying what ran, the output box, and under it the keyboard input
// line for the running script with "停止" and "运行设置…" beside it. The panel only says what the
// user wants; the runner acts.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace runner {

class OutputView;

class RunPanel : public QWidget {
    Q_OBJECT
public:
    explicit RunPanel(QWidget *parent = nullptr);

    OutputView *outputView() const { return m_output; }
    QLineEdit *inputLine() const { return m_input; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *settingsButton() const { return m_settings; }
    QLabel *header() const { return m_header; }

    // The line above the output that says what runs (outside the output's text).
    void setHeader(const QString &text);

    // While a script runs the input line and the stop button are enabled; `inputOpen` false
    // once standard input has been closed.
    void setRunning(bool running, bool inputOpen = true);

signals:
    // Enter in the input line: the text typed, without a line end.
    void lineEntered(const QString &line);
    // Ctrl+D in the input line: the text typed so far (perhaps empty), then end of input.
    void endOfInput(const QString &pending);
    void stopRequested();
    void settingsRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OutputView *m_output;
    QLineEdit *m_input;
    QPushButton *m_stop;
    QPushButton *m_settings;
    QLabel *m_header;
};

} // namespace runner
