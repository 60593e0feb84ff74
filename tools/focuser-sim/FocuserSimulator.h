#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

// A stand-in for the focuser's readout unit on a pseudo-terminal. The program
// opens devicePath() as its serial port; every "?" + CR it writes is answered
// with the current position + CR, like the real unit. It can also move between
// answers, answer late, echo the query, answer with garbage, answer in two
// pieces, flood the line and vanish like an unplugged adapter.
class FocuserSimulator : public QObject {
    Q_OBJECT
public:
    explicit FocuserSimulator(QObject* parent = nullptr);
    ~FocuserSimulator() override;

    bool isValid() const { return m_master >= 0; }
    QString devicePath() const { return m_devicePath; }

    void setPosition(double position) { m_position = position; }
    double position() const { return m_position; }
    // How far the focuser moves after each answer.
    void setStep(double step) { m_step = step; }
    void setReplyDelay(int milliseconds) { m_replyDelayMs = milliseconds; }
    void setEcho(bool echo) { m_echo = echo; }
    // Answer with these bytes instead of the position (empty: the position again).
    void setGarbage(const QByteArray& garbage) { m_garbage = garbage; }
    // Send each answer in two pieces this far apart (0: in one piece).
    void setPieceGap(int milliseconds) { m_pieceGapMs = milliseconds; }
    void setFlooding(bool flooding);
    // A silent unit takes the queries in and answers none, as one switched off
    // behind a powered adapter does.
    void setSilent(bool silent) { m_silent = silent; }
    // Closes the unit's end for good, as a pulled USB adapter does.
    void vanish();
    // Sends bytes that nobody asked for.
    void send(const QByteArray& bytes);

    int queriesAnswered() const { return m_queriesAnswered; }
    QByteArray received() const { return m_received; }

signals:
    void queryReceived();

private:
    QByteArray answerText() const;
    void onReadable();
    void answer();
    void writeAll(const QByteArray& bytes);
    void floodOnce();

    int m_master = -1;
    int m_slave = -1;
    QString m_devicePath;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_floodTimer = nullptr;
    QByteArray m_received;
    qsizetype m_scanned = 0;
    double m_position = 12.345;
    double m_step = 0.0;
    int m_replyDelayMs = 0;
    bool m_echo = false;
    QByteArray m_garbage;
    int m_pieceGapMs = 0;
    bool m_silent = false;
    int m_queriesAnswered = 0;
};
