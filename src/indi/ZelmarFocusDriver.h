#pragma once

#include <libindi/defaultdevice.h>

#include <chrono>
#include <optional>

class ReadoutLine;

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
    bool saveConfigItems(FILE* fp) override;

private:
    bool Handshake();
    void sendQuery();
    static void onReplyWindowEnd(void* driver);
    void replyTick();
    void takePosition(float position);
    void missPosition();
    void publishReading();
    void publishSetpoints();
    void portVanished();
    // The readings and the setpoint lights turn Alert until the next position.
    void markReadingNotLive();
    // Zero and take-reading act on a live reading only; true when refused.
    bool refusedWhileNotLive(ISwitchVectorProperty* action);
    static void onReconnectTick(void* driver);
    void tryReconnect();
    void stopTimers();

    ReadoutLine* m_line = nullptr;

    INumber m_readingN[1];
    INumberVectorProperty m_readingNP;
    INumber m_stepsN[1];
    INumberVectorProperty m_stepsNP; // ABS_FOCUS_POSITION
    INumber m_relativeN[1];
    INumberVectorProperty m_relativeNP;
    ISwitch m_zeroS[1];
    ISwitchVectorProperty m_zeroSP;
    INumber m_zeroMarkN[1];
    INumberVectorProperty m_zeroMarkNP;
    INumber m_setpointN[4];
    INumberVectorProperty m_setpointNP;
    ISwitch m_setS[4];
    ISwitchVectorProperty m_setSP;
    IText m_noteT[4]{};
    ITextVectorProperty m_noteTP;
    ILight m_nearnessL[4];
    ILightVectorProperty m_nearnessLP;
    INumber m_stepsPerUnitN[1];
    INumberVectorProperty m_stepsPerUnitNP;

    // The values as the window keeps them, in single precision.
    std::optional<float> m_position;
    float m_zeroMark = 0.0F;
    float m_setpoints[4] = {0.0F, 0.0F, 0.0F, 0.0F};

    int m_pollTimer = -1;
    int m_replyTimer = -1;
    int m_reconnectTimer = -1;
    bool m_online = false;
    bool m_portLost = false;
    bool m_silent = false;
    bool m_unreadableLogged = false;
    bool m_configRead = false;
    std::chrono::steady_clock::time_point m_lastPositionAt;
};
