#pragma once

#include "MarksAndScale.h"
#include "MarksAndScaleFile.h"

#include <libindi/defaultdevice.h>
#include <libindi/indipropertylight.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

class UnitSerialConnection;

// The readout on the network: reads the unit on its serial port with the
// window's rules (the query, whatever has arrived 150 ms later is the reply,
// parsed by the same code) and publishes the reading, in the unit's units and
// in focuser steps for the cameras' FITS headers, the zero mark and the four
// setpoints with their nearness. It never moves the focuser.
class ZelmarFocusDriver : public INDI::DefaultDevice {
public:
    ZelmarFocusDriver();

    const char* getDefaultName() override;
    void ISGetProperties(const char* dev) override;
    bool initProperties() override;
    bool updateProperties() override;
    bool ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n) override;
    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n) override;
    bool ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) override;

protected:
    void TimerHit() override;
    bool Disconnect() override;

private:
    // The properties and when clients see them (ZelmarFocusDriver.cpp).
    void defineValueProperties();
    void deleteValueProperties();
    void savePortQuietly(const char* property);

    // The read cycle: the query, its reply, a lost and a returned device (ReadCycle.cpp).
    bool Handshake();
    void sendQuery();
    static void onReplyWindowEnd(void* driver);
    void replyTick();
    void takePosition(float position);
    void missPosition();
    void portVanished();
    static void onReconnectTick(void* driver);
    void tryReconnect();
    void stopTimers();
    // Every exchange with the unit, at debug level (ExchangeLog.cpp for the text).
    void logQuery(const QByteArray& query);
    void logReply(const QString& received);

    // The reading and its state to the clients (ReadingPublication.cpp).
    void publishReading();
    void publishSteps(IPState live);
    void publishSetpoints();
    // The readings and the setpoint lights turn Alert until the next position.
    void markReadingNotLive();

    // Setpoints, notes and the zero mark (SetpointsAndZero.cpp).
    // Zero and take-reading act on a live reading only; true when refused.
    bool refusedWhileNotLive(INDI::PropertySwitch& action);
    bool newSetpoint(const char* name, double values[], char* names[], int n);
    bool newValueSwitch(const char* name, ISState* states, char* names[], int n);
    bool newNote(const char* name, char* texts[], char* names[], int n);
    // The steps per unit and their origin (StepsScale.cpp).
    bool newStepsScale(const char* name, double values[], char* names[], int n);

    // The marks and the scale in their file (StoredMarks.cpp).
    void loadValues();
    void showValues();
    void storeValues();

    // INDI's requests to their handlers (IndiDispatch.cpp).
    // A move request is answered at once: the readout cannot move the focuser.
    bool refusedMove(const char* name);

    UnitSerialConnection* m_line = nullptr;

    INDI::PropertyNumber m_readingNP{1};
    INDI::PropertyNumber m_stepsNP{1};    // ABS_FOCUS_POSITION
    INDI::PropertyNumber m_maxStepsNP{1}; // FOCUS_MAX
    INDI::PropertyNumber m_relativeNP{1};
    INDI::PropertySwitch m_zeroSP{1};
    INDI::PropertyNumber m_zeroMarkNP{1};
    // One property per setpoint and per note: a client that sends a whole
    // vector from an old definition cannot touch another setpoint.
    std::array<INDI::PropertyNumber, kSetpointCount> m_setpointNP{1, 1, 1, 1};
    std::array<INDI::PropertyText, kSetpointCount> m_noteTP{1, 1, 1, 1};
    INDI::PropertySwitch m_setSP{kSetpointCount};
    INDI::PropertyLight m_nearnessLP{kSetpointCount};
    INDI::PropertyNumber m_stepsPerUnitNP{1};
    INDI::PropertyNumber m_originNP{1};

    MarksAndScale m_values;
    std::unique_ptr<MarksAndScaleFile> m_valuesFile;
    // What loading the values had to say, told to the clients at connect.
    std::string m_valuesNote;
    bool m_storeFailed = false;

    std::optional<float> m_position;

    int m_pollTimer = -1;
    int m_replyTimer = -1;
    int m_reconnectTimer = -1;
    bool m_online = false;
    bool m_defined = false;
    bool m_portLost = false;
    bool m_strangerTold = false; // another device at the lost port's name, told
    bool m_silent = false;
    bool m_outOfRange = false;
    bool m_unreadableLogged = false;
    bool m_valuesLoaded = false;
    std::chrono::steady_clock::time_point m_lastPositionAt;
};
