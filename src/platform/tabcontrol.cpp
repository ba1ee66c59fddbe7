/*
 * Keeps a tab bar and a list of pages in step by index, showing the current page and hiding the
 * others.
 */
#include "platform/tabcontrol.h"

namespace platform {

TabControl::TabControl(QWidget *parent) : QWidget(parent), m_tabs(new QTabBar(this)) {
    m_tabs->setDrawBase(true);
    m_tabs->setExpanding(false);
    m_tabs->setGeometry(0, 0, width(), kTabRowHeight);
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { showCurrent(); });
}

void TabControl::addPage(const QString &label, QWidget *page) {
    page->setParent(this);
    // Stored before addTab(), because the first tab becomes current at once and showCurrent() then
    // needs its page.
    m_pages.push_back(page);
    m_tabs->addTab(label);
    // A later tab leaves the current index alone, so its page is hidden here.
    showCurrent();
}

void TabControl::setCurrentPage(int page) {
    if (page >= 0 && page < m_tabs->count())
        m_tabs->setCurrentIndex(page);
}

void TabControl::resizeEvent(QResizeEvent *) {
    m_tabs->setGeometry(0, 0, width(), kTabRowHeight);
}

void TabControl::showCurrent() {
    for (size_t i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(static_cast<int>(i) == m_tabs->currentIndex());
}

} // namespace platform
