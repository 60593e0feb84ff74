// The window's controls: kinds, captions, places in twips, fonts and keyboard order.
#include "app/WindowPictures.h"
#include "app/WindowTexts.h"
#include "app/ZelmarFocus.h"
#include "core/SetpointCount.h"
#include "widgets/ControlValues.h"
#include "widgets/DropDownList.h"
#include "widgets/FittingLineEdit.h"
#include "widgets/FocusMarks.h"
#include "widgets/Frame.h"
#include "widgets/PictureBox.h"
#include "widgets/TabControl.h"
#include "widgets/TabSwitchKeys.h"
#include "widgets/UpDown.h"
#include "widgets/WholeCaptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

constexpr int kTwipsPerInch = 1440;

int dotsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

int twips(int value)
{
    return static_cast<int>(std::lround(static_cast<double>(value) * dotsPerInch() / kTwipsPerInch));
}

QRect twipsRect(int left, int top, int width, int height)
{
    return {twips(left), twips(top), twips(width), twips(height)};
}

// The layout names Windows faces; where one is not installed, the nearest face
// that a Debian desktop has takes its place. The installed face is named to Qt
// directly: for a face that is not there, Qt asks fontconfig to sort every
// font on the machine before it tries a substitute, a few milliseconds of
// start-up for each.
QString installedFamily(const QStringList& candidates)
{
    for (const QString& family : candidates)
        if (QFontDatabase::hasFamily(family)) return family;
    return candidates.front();
}

QString windowFamily()
{
    static const QString family = installedFamily(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    return family;
}

QString narrowFamily()
{
    static const QString family =
        installedFamily({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                         QStringLiteral("DejaVu Sans Condensed")});
    return family;
}

// Captions and numbers are plain ASCII, which every one of these faces holds:
// they need no other font to fall back on, and Qt's search for those fallbacks
// is the other costly font step at start-up. Notes are the user's own text and
// keep them.
QFont withoutFallbacks(QFont font)
{
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QFont windowFont()
{
    return QFont(windowFamily(), 12);
}

QFont smallFont()
{
    QFont font(windowFamily());
    font.setPointSizeF(8.25);
    return font;
}

// Notes keep the fallbacks, said outright: a font that leaves them open takes
// its parent's choice, which is none.
QFont noteFont()
{
    QFont font = windowFont();
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

QFont positionFont()
{
    QFont font(narrowFamily(), 42, QFont::Bold);
    font.setStretch(QFont::Condensed);
    return font;
}

// Qt lays out each text box's text in the application's font while making the
// box, before the box takes the font of its place. For that time the window's
// font stands in, so start-up opens only the font files that the window shows.
class ApplicationFontWhileMaking {
public:
    explicit ApplicationFontWhileMaking(const QFont& font)
        : m_saved(QApplication::font())
    {
        QApplication::setFont(font);
    }
    ~ApplicationFontWhileMaking() { QApplication::setFont(m_saved); }
    ApplicationFontWhileMaking(const ApplicationFontWhileMaking&) = delete;
    ApplicationFontWhileMaking& operator=(const ApplicationFontWhileMaking&) = delete;

private:
    QFont m_saved;
};

// FrameFont: the control takes its frame's font as it is made. A font set on
// a combo box afterwards makes Qt build the box's drop-down list at once.
enum class FontRole { Window, Small, Position, Note, FrameFont };

// Places a control in twips and records its layout facts for the keyboard order.
template <typename Control>
Control* place(Control* control, const char* name, QRect rect, int tabIndex, FontRole role)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(rect);
    control->setProperty("TabIndex", tabIndex);
    switch (role) {
    case FontRole::Window: control->setFont(withoutFallbacks(windowFont())); break;
    case FontRole::Small: control->setFont(withoutFallbacks(smallFont())); break;
    case FontRole::Position: control->setFont(withoutFallbacks(positionFont())); break;
    case FontRole::Note: control->setFont(noteFont()); break;
    case FontRole::FrameFont: break;
    }
    return control;
}

} // namespace

void ZelmarFocus::createControls()
{
    const ApplicationFontWhileMaking windowFontWhileMaking(withoutFallbacks(windowFont()));
    setWindowTitle(QStringLiteral("Zelmar Digital Focus Readout"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(withoutFallbacks(windowFont()));
    setFixedSize(twips(4110), twips(6375));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(PictureImage(kIcon16)));
    icon.addPixmap(QPixmap::fromImage(PictureImage(kIcon32)));
    setWindowIcon(icon);

    const int strip = twips(295);
    tabs = place(new TabControl({QStringLiteral("Run"), QStringLiteral("Setup")}, strip, this), "tabs",
                 twipsRect(0, 0, 4095, 5415), 1, FontRole::Window);
    QWidget* run = tabs->page(0);
    QWidget* setup = tabs->page(1);
    // Places inside the tab control are measured from its top-left corner, strip included.
    const auto onTab = [strip](int left, int top, int width, int height) {
        return twipsRect(left, top, width, height).translated(0, -strip);
    };

    picLogo = place(new PictureBox(this), "picLogo", twipsRect(893, 5520, 2325, 720), 0, FontRole::Small);
    picLogo->setPicture(PictureImage(kLogo));
    // Sized to its picture and centred across the window.
    picLogo->resize(picLogo->sizeHint());
    picLogo->move((width() - picLogo->width()) / 2, picLogo->y());

    // "Setup" tab
    fraPort = place(new Frame(QStringLiteral("Serial Port"), setup), "fraPort", onTab(240, 480, 1695, 735), 6,
                    FontRole::Small);
    cboPort =
        place(new DropDownList(fraPort), "cboPort", twipsRect(120, 240, 1455, 315), 7, FontRole::FrameFont);
    for (int port = 1; port <= 10; ++port)
        cboPort->addItem(QStringLiteral("COM %1").arg(port));
    cboPort->setCurrentIndex(-1);

    fraPollTime = place(new Frame(QStringLiteral("Poll Time (mS)"), setup), "fraPollTime",
                        onTab(2040, 480, 1815, 735), 8, FontRole::Small);
    txtPollTime = place(new QLineEdit(QStringLiteral("1000"), fraPollTime), "txtPollTime",
                        twipsRect(120, 240, 1335, 420), 10, FontRole::Window);
    // The spinner covers the right border of its box.
    updPollTime = place(new UpDown(200, 1000, 10, 200, fraPollTime), "updPollTime",
                        twipsRect(1440, 240, 240, 420), 9, FontRole::Window);
    updPollTime->setBuddy(txtPollTime);

    cmdConnect = place(new QPushButton(kConnectCaption, setup), "cmdConnect", onTab(360, 1320, 1455, 375), 11,
                       FontRole::Small);
    lblStat = place(new QLabel(QStringLiteral("Status:"), setup), "lblStat", onTab(120, 1800, 3855, 375), 12,
                    FontRole::Small);
    // The status line shows what the unit sent, to the character, never as markup.
    lblStat->setTextFormat(Qt::PlainText);
    chkNightVision = place(new QCheckBox(QStringLiteral("Night Vision"), setup), "chkNightVision",
                           onTab(2040, 1320, 1815, 375), 27, FontRole::Window);

    // "Run" tab
    fraFocusPos = place(new Frame(QStringLiteral("Focus Position"), run), "fraFocusPos",
                        onTab(120, 360, 3855, 1575), 2, FontRole::Window);
    txtFocusPosition = place(new FittingLineEdit(fraFocusPos), "txtFocusPosition",
                             twipsRect(120, 360, 3615, 1050), 3, FontRole::Position);
    txtFocusPosition->setAlignment(Qt::AlignCenter);
    cmdReadFocus = place(new QPushButton(QStringLiteral("Read Focus Position"), run), "cmdReadFocus",
                         onTab(120, 2040, 1815, 375), 4, FontRole::Small);
    cmdContinuous = place(new QPushButton(kReadContinuouslyCaption, run), "cmdContinuous",
                          onTab(120, 2520, 1815, 375), 5, FontRole::Small);
    chkOffset = place(new QCheckBox(QStringLiteral("Display Offset"), run), "chkOffset",
                      onTab(2160, 2040, 1815, 375), 14, FontRole::Window);
    cmdZero = place(new QPushButton(QStringLiteral("Set Zero"), run), "cmdZero", onTab(2160, 2520, 1815, 375),
                    13, FontRole::Small);

    struct RowIndexes {
        int set, setpoint, note;
    };
    constexpr RowIndexes rowTabIndexes[kSetpointCount] = {
        {17, 15, 16}, {18, 20, 22}, {19, 21, 23}, {24, 25, 26}};
    for (int row = 0; row < kSetpointCount; ++row) {
        const int top = 3000 + 600 * row;
        const QByteArray suffix = "(" + QByteArray::number(row) + ")";
        cmdSet[row] = place(new QPushButton(QStringLiteral("Set"), run), ("cmdSet" + suffix).constData(),
                            onTab(120, top, 420, 420), rowTabIndexes[row].set, FontRole::Small);
        txtSetpoint[row] = place(new FittingLineEdit(QStringLiteral("Setpoint %1").arg(row + 1), run),
                                 ("txtSetpoint" + suffix).constData(), onTab(720, top, 1215, 420),
                                 rowTabIndexes[row].setpoint, FontRole::Window);
        // Locked: the user can select and copy, only the program writes.
        txtSetpoint[row]->setReadOnly(true);
        txtNote[row] = place(new QLineEdit(QStringLiteral("Note %1").arg(row + 1), run),
                             ("txtNote" + suffix).constData(), onTab(2160, top, 1815, 420),
                             rowTabIndexes[row].note, FontRole::Note);
        // Four buttons read "Set" and the boxes' texts change: a screen reader tells them apart by name.
        cmdSet[row]->setAccessibleName(QStringLiteral("Set setpoint %1").arg(row + 1));
        txtSetpoint[row]->setAccessibleName(QStringLiteral("Setpoint %1").arg(row + 1));
        txtNote[row]->setAccessibleName(QStringLiteral("Note %1").arg(row + 1));
    }

    // Text boxes take text of any length; Qt's default stops at 32767 characters.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        box->setMaxLength(std::numeric_limits<int>::max());

    // Names for screen readers where no caption of its own tells what a control is;
    // buttons and check boxes keep their captions (which change with the state) as names,
    // and the port list is labelled by its frame (on Linux a list's name is its entry).
    txtPollTime->setAccessibleName(QStringLiteral("Poll time"));
    updPollTime->setAccessibleName(QStringLiteral("Poll time up/down"));
    updPollTime->upButton()->setAccessibleName(QStringLiteral("Poll time up"));
    updPollTime->downButton()->setAccessibleName(QStringLiteral("Poll time down"));
    txtFocusPosition->setAccessibleName(QStringLiteral("Focus position"));
    picLogo->setAccessibleName(QStringLiteral("Zelmar logo"));

    // Where the window's face is not the one the layout was made for, a
    // caption it cuts takes the narrow face; all others stay as laid out.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        KeepCaptionWhole(button, narrowFamily());

    KeepGrayedForCode(chkOffset);
    KeepGrayedForCode(chkNightVision);
    tabs->setCurrentIndex(1); // the window opens on "Setup"
    applyKeyboardOrder();
    AddTabSwitchKeys(this, tabs);
    // The window opens with the keyboard on the first control of its order, the
    // tab strip, and every control shows the style's focus mark from the start,
    // not only once the Tab key has been pressed: a key press then never changes
    // a setting unseen.
    tabs->tabBar()->setFocus();
    ShowFocusMarks(this);
}

void ZelmarFocus::applyKeyboardOrder()
{
    QList<QWidget*> ordered;
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control->property("TabIndex").isValid()) ordered.append(control);
    }
    std::sort(ordered.begin(), ordered.end(), [](const QWidget* a, const QWidget* b) {
        return a->property("TabIndex").toInt() < b->property("TabIndex").toInt();
    });
    QWidget* previous = nullptr;
    for (QWidget* control : ordered) {
        QWidget* focusTarget = control == tabs ? static_cast<QWidget*>(tabs->tabBar()) : control;
        if (focusTarget->focusPolicy() == Qt::NoFocus) continue;
        if (previous) setTabOrder(previous, focusTarget);
        previous = focusTarget;
    }
}
