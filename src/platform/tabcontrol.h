#pragma once
// A tab control whose pages are placed by their owner, in the control's own client coordinates
// (the tab row takes the top of the control).

#include <QTabBar>
#include <QWidget>
#include <vector>

namespace platform {

class TabControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage)
public:
    // Height of the tab row at the top; pages are placed below it.
    static constexpr int kTabRowHeight = 21;

    explicit TabControl(QWidget *parent = nullptr);
    // The page widget becomes a child of the control; it is shown while its tab is current.
    void addPage(const QString &label, QWidget *page);
    int currentPage() const { return m_tabs->currentIndex(); }
    void setCurrentPage(int page);
    QTabBar *tabBar() const { return m_tabs; }
    const std::vector<QWidget *> &pages() const { return m_pages; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showCurrent();

    QTabBar *m_tabs;
    std::vector<QWidget *> m_pages;
};

} // namespace platform
