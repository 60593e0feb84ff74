// A plain Qt window with the kinds and numbers of controls that the program's
// window has, at its size, made the plainest way: no settings, no serial port,
// no night colours, no fonts or pictures of its own. What the program costs
// beyond it is the program's; what this costs beyond the bare label is Qt's
// for those controls.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(274, 425);
    auto* tabs = new QTabBar(&window);
    tabs->addTab(QStringLiteral("Run"));
    tabs->addTab(QStringLiteral("Setup"));
    tabs->setGeometry(0, 0, 273, 20);
    auto* pages = new QStackedWidget(&window);
    pages->setGeometry(0, 20, 273, 341);
    QObject::connect(tabs, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);

    auto* setup = new QWidget;
    auto* port = new QFrame(setup);
    port->setFrameShape(QFrame::Box);
    port->setGeometry(16, 12, 113, 49);
    auto* list = new QComboBox(port);
    for (int n = 1; n <= 10; ++n)
        list->addItem(QStringLiteral("COM %1").arg(n));
    list->setGeometry(8, 16, 97, 21);
    auto* poll = new QFrame(setup);
    poll->setFrameShape(QFrame::Box);
    poll->setGeometry(136, 12, 121, 49);
    (new QLineEdit(QStringLiteral("1000"), poll))->setGeometry(8, 16, 89, 28);
    (new QToolButton(poll))->setGeometry(96, 16, 16, 14);
    (new QToolButton(poll))->setGeometry(96, 30, 16, 14);
    (new QPushButton(QStringLiteral("Connect"), setup))->setGeometry(24, 68, 97, 25);
    (new QCheckBox(QStringLiteral("Night Vision"), setup))->setGeometry(136, 68, 121, 25);
    (new QLabel(QStringLiteral("Status: Not Connected"), setup))->setGeometry(8, 100, 257, 25);

    auto* run = new QWidget;
    auto* position = new QFrame(run);
    position->setFrameShape(QFrame::Box);
    position->setGeometry(8, 4, 257, 105);
    (new QLineEdit(QStringLiteral("12.34500"), position))->setGeometry(8, 4, 241, 70);
    (new QPushButton(QStringLiteral("Read Focus Position"), run))->setGeometry(8, 116, 121, 25);
    (new QPushButton(QStringLiteral("Read Continuously"), run))->setGeometry(8, 148, 121, 25);
    (new QCheckBox(QStringLiteral("Display Offset"), run))->setGeometry(144, 116, 121, 25);
    (new QPushButton(QStringLiteral("Set Zero"), run))->setGeometry(144, 148, 121, 25);
    for (int row = 0; row < 4; ++row) {
        const int top = 180 + 40 * row;
        (new QPushButton(QStringLiteral("Set"), run))->setGeometry(8, top, 28, 28);
        (new QLineEdit(QStringLiteral("Setpoint %1").arg(row + 1), run))->setGeometry(48, top, 81, 28);
        (new QLineEdit(QStringLiteral("Note %1").arg(row + 1), run))->setGeometry(144, top, 121, 28);
    }
    pages->addWidget(run);
    pages->addWidget(setup);
    (new QLabel(QStringLiteral("ZELMAR"), &window))->setGeometry(60, 368, 155, 48);
    window.show();
    return QApplication::exec();
}
