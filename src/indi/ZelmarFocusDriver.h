#pragma once

#include "GuidedMove.h"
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
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

class UnitSerialConnection;

// The readout on the network: reads the unit on its serial port with the
// window's rules (the query, whatever has arrived 150 ms later is the reply,
// parsed by the same code) and publishes the reading, in the unit's units and
// in focuser steps for the cameras' FITS headers, the zero mark and the four
// setpoints with their nearness. It never moves the focuser itself: a client's
// new position becomes a target that the person at the knob turns to.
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
    bool saveConfigItems(FILE* file) override;

private:
    // The properties and when clients see them (ZelmarFocusDriver.cpp).
    void defineValueProperties();
    void deleteValueProperties();
    void savePortQuietly(const char* property);
    // One property into INDI's configuration without telling every client.
    void saveQuietly(const char* property, bool alreadyInFile);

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
    // The poll timer started again, so that a new polling period counts at once.
    void restartPolling();

    // Guided moves: a target in steps that a person turns the knob to (GuidedMoves.cpp).
    void initGuidedMoveProperties();
    void defineGuidedMoveProperties();
    // Defines or deletes what makes the driver a focuser that moves to clients.
    void offerMoves(bool offered);
    void deleteGuidedMoveProperties();
    void saveGuidedMoveItems(FILE* file);
    bool guidedMovesOn() const;
    double secondsNow() const;
    // The steps of a live reading in range, or none.
    std::optional<std::int64_t> liveSteps() const;
    bool newGuidedMoveNumber(const char* name, double values[], char* names[], int n);
    bool newGuidedMoveSwitch(const char* name, ISState* states, char* names[], int n);
    bool newMoveTarget(double values[], char* names[], int n);
    // Each reading during a move (none: not live); the state of the steps.
    IPState followGuidedMove(std::optional<std::int64_t> steps);
    void showTarget(std::optional<std::int64_t> steps, const char* stage, IPState state);
    void stopGuidedMove(const char* why);
    // "Set zero" and "Take reading" refused while the reading was not live are Ok again.
    void reopenValueSwitches();

    UnitSerialConnection* m_line = nullptr;

    INDI::PropertyNumber m_readingNP{1};
    INDI::PropertyNumber m_stepsNP{1};        // ABS_FOCUS_POSITION, while guided moves are offered
    INDI::PropertyNumber m_readoutStepsNP{1}; // READOUT_STEPS, always
    INDI::PropertyNumber m_maxStepsNP{1};     // FOCUS_MAX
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
    INDI::PropertySwitch m_guidedSP{2}; // GUIDED_MOVES: On, Off
    INDI::PropertySwitch m_abortSP{1};
    INDI::PropertyText m_targetTP{5}; // FOCUS_TARGET
    INDI::PropertyNumber m_toleranceNP{1};
    INDI::PropertyNumber m_timeoutNP{1};
    GuidedMove m_move;
    bool m_movesOffered = false;
    // A target that timed out: asked for again at once, it is not guided again.
    std::optional<std::int64_t> m_timedOutTarget;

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
