#pragma once

#include <QWidget>

class QTabBar;

// Captioned tabs sharing one strip in equal parts, each with its own page of
// controls. Only the page in front is visible and reachable by the keyboard.
// The style draws the tabs and the page frame as it draws its own tab widget:
// the tab in front joined to the page, the others set back.
class TabControl : public QWidget {
    Q_OBJECT
public:
    TabControl(const QStringList& captions, int stripHeight, QWidget* parent = nullptr);

    QWidget* page(int index) const { return m_pages.at(index); }
    int stripHeight() const { return m_stripHeight; }
    int currentIndex() const;
    void setCurrentIndex(int index);
    QTabBar* tabBar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showPage(int index);

    QTabBar* m_bar;
    QList<QWidget*> m_pages;
    int m_stripHeight;
};
