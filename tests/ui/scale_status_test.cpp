// The status the weighing service publishes: which reading the lamp follows
// through activations, deactivations and readings of a closed port.
#include <gtest/gtest.h>

#include <vector>

#include "scale/scale_status.h"
#include "scale/weighing_service.h"

namespace qb::scale {
namespace {

using O = ActivationOutcome;

// One step: an activation with its outcome and port, or a reading.
struct Step {
    // Picks which of the other members count: outcome and porta for an activation, peso and failed
    // for a reading. The helpers below fill the struct by position, so the order of the members
    // matters.
    bool reading = false;
    O outcome = O::Activated;
    const char* porta = "COM5";
    double peso = 0;
    bool failed = false;
};
Step Ativacao(O outcome, const char* porta = "COM5") { return {false, outcome, porta}; }
Step Leitura(double peso, bool failed = false) { return {true, O::Activated, "", peso, failed}; }

// Replays the steps in order on a fresh status, so no case inherits anything from the one before.
ScaleStatus After(const std::vector<Step>& steps) {
    ScaleStatus status;
    for (const Step& s : steps) {
        // Readings carry a default DateTime, so no expectation depends on the clock.
        if (s.reading)
            status.RecordReading(s.peso, s.failed, DateTime{});
        else
            status.RecordActivation(ActivationResult{s.outcome != O::Deactivated, s.outcome, s.porta, ""});
    }
    return status;
}

TEST(ScaleStatus, LampFollowsTheReadingsOfTheOpenPortOnly) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        LampState lamp;
        bool old;  // the last reading is shown as old
    };
    // A reading counts for the lamp only while the port it came from stays open. After 1.5 on
    // COM5, opening COM5 again keeps Connected, while opening COM6 gives Waiting and marks the 1.5
    // as old. A silent scale is the value -9 with failed left false, which gives NoAnswer, unlike
    // a port that would not open.
    const Case cases[] = {
        {"nothing yet", {}, LampState::Disconnected, false},
        {"opened, no reading", {Ativacao(O::Activated)}, LampState::Waiting, false},
        {"good reading", {Ativacao(O::Activated), Leitura(1.5)}, LampState::Connected, false},
        {"silent scale", {Ativacao(O::Activated), Leitura(-9)}, LampState::NoAnswer, false},
        {"the same port opened again keeps it",
         {Ativacao(O::Activated), Leitura(1.5), Ativacao(O::Activated)},
         LampState::Connected,
         false},
        {"another port starts over",
         {Ativacao(O::Activated), Leitura(1.5), Ativacao(O::Activated, "COM6")},
         LampState::Waiting,
         true},
        {"deactivated",
         {Ativacao(O::Activated), Leitura(1.5), Ativacao(O::Deactivated)},
         LampState::Disconnected,
         true},
        {"failed activation after a good reading",
         {Ativacao(O::Activated), Leitura(1.5), Ativacao(O::ActivateFailed)},
         LampState::Disconnected,
         true},
        {"reopened after a deactivation",
         {Ativacao(O::Activated), Leitura(1.5), Ativacao(O::Deactivated), Ativacao(O::Activated)},
         LampState::Waiting,
         true},
        {"a closed port's reading (a detection's)",
         {Ativacao(O::Deactivated), Leitura(2.5)},
         LampState::Disconnected,
         false},
        {"port would not open for the reading",
         {Ativacao(O::ActivateFailed), Leitura(-9, true)},
         LampState::Disconnected,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScaleStatus status = After(c.steps);
        EXPECT_EQ(status.Lamp(), c.lamp);
        EXPECT_EQ(status.ReadingIsOld(), c.old);
        // Every recorded step raises the version by one, even one that leaves the lamp alone: no
        // steps give 0, four steps give 4.
        EXPECT_EQ(status.version, c.steps.size());
    }
}

}  // namespace
}  // namespace qb::scale
