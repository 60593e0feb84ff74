// The floor for start-up: the leanest Qt window that shows text, one label in
// a plain window, built with the same compiler and Qt as the program.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("12.345"));
    label.show();
    return QApplication::exec();
}
