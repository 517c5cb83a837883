/*
 * Defines the two texts that help_text in help_check.cpp chooses between and
 * check_and_print_help_from_args writes out. Each text is a run of adjacent literals joined into
 * one string, so a piece that should end a line needs its own \n, or the next piece continues on
 * the same line. The view takes its length from the first zero byte, so an embedded \0 would cut
 * the text short. Both texts start and end with a blank line. The header must stay included: its
 * extern declarations give these constants external linkage, which a const at namespace scope
 * otherwise lacks.
 */
#include "actions/help_texts.hpp"

namespace varno_actions {

// The gaps in the auto-dimming lines hold tab characters on purpose: scripts and users compare
// these texts as they stand, so they are kept byte for byte.

const std::string_view kGetHelpText =
    "\n"
    "[Automotive Subcommands]:\n"
    "    automotive-mode     - Enable or disable system automotive ignition mode (true:on, false: off).\n"
    "    low-power-enable    - Enter a low-power state when the system powers off.\n"
    "                            System can only wake from power button or ignition switch in this power state.\n"
    "    startup-timer       - The number of seconds that ignition input must be stable before system will power on,\n"
    "                            and input voltage must be recovered from low-voltage shutdown before power on.\n"
    "    soft-off-timer      - The number of seconds until MCU requests system to power down via a virtual power button event.\n"
    "    hard-off-timer      - The number of seconds until MCU forces system to power down.\n"
    "                            This starts only after soft-off timer or low-voltage-timer expires.\n"
    "    low-voltage-timer   - The number of seconds that the input voltage can be lower than\n"
    "                            the shutdown threshold before MCU requests system to power down via a virtual power button event.\n"
    "    shutdown-voltage    - The threshold of input voltage level for triggering low-voltage shutdown event.\n"
    "    input-voltage       - The current input voltage level of the system.\n"
    "\n"
    "[Digital Input/Output Subcommands]:\n"
    "    do <pin[0:7]>   - Get the current state of a digital output pin.\n"
    "    di <pin[0:7]>   - Get the current state of a digital input pin.\n"
    "    di-contact      - Get the current state of the digital input contact mode.\n"
    "    do-contact      - Get the current state of the digital output contact mode.\n"
    "\n"
    "[Auto-Dimming Subcommands (for RQ440 only)]:\n"
    "    brightness      \t\t    - Get the value of brightness.\n"
    "    brightness-setpoint         - Get all 6 brightness setpoint values at once.\n"
    "    equidistant-setpoint        - Get all 6 equidistant setpoint values at once.\n"
    "\n";

// Chosen when `set` came before the help word and `get` did not. The types and ranges in brackets
// are plain text, so a limit changed in the code that checks it has to be changed here by hand.
// For the two setpoint lines that code is parse_setpoints in setpoints.cpp: `0 20 40 60 80 100`
// passes, while `0 20 10 60 80 100` fails on 20 > 10. The entries are not the same as in the get
// text: input-voltage is listed only there and auto-dimming-on-off only here, so an entry added to
// one does not always belong in the other.
const std::string_view kSetHelpText =
    "\n"
    "[Automotive Subcommands]:\n"
    "    automotive-mode <value(bool[true:on, false:off])>   - Enable or disable system automotive ignition mode.\n"
    "    low-power-enable <value(bool)>                      - Enter a low-power state when the system powers off.\n"
    "                                                            System can only wake from power button or ignition switch in this power state.\n"
    "    startup timer <value(u32[1:36000])>                 - The number of seconds that ignition input must be stable before system will power on,\n"
    "                                                            and input voltage must be recovered from low-voltage shutdown before power on.\n"
    "    soft-off-timer <value(u32[1:36000])>                - The number of seconds until MCU requests system to power down via a virtual power button event.\n"
    "    hard-off-timer <value(u32[1:36000])>                - The number of seconds until MCU forces system to power down.\n"
    "                                                            This starts only after soft-off timer or low-voltage-timer expires.\n"
    "    low-voltage-timer <value(u32[1:36000])>             - The number of seconds that the input voltage can be lower than\n"
    "                                                            the shutdown threshold before MCU requests system to power down via a virtual power button event.\n"
    "    shutdown-voltage <value(f32[1.0:48.2])>             - The threshold of input voltage level for triggering low-voltage shutdown event.\n"
    "\n"
    "[Digital Input/Output Subcommands]:\n"
    "    do <pin[0:7]> <value(bool)> - Set the current state of a digital output pin.\n"
    "    di <pin[0:7]> <value(bool)> - Set the current state of a digital input pin.\n"
    "    di-contact <value(bool)>    - Set the current state of the digital input contact mode.\n"
    "    do-contact <value(bool)>    - Set the current state of the digital output contact mode.\n"
    "\n"
    "[Auto-Dimming Subcommands (for RQ440 only)]:\n"
    "    brightness <value(u8[0:100])>     \t                - Set the value of brightness.\n"
    "    auto-dimming-on-off <value(bool)> \t                - Enable or disable auto-dimming feature.\n"
    "    brightness-setpoint <v0> <v1> <v2> <v3> <v4> <v5>       - Set all 6 brightness setpoints at once (values must be 0-100 and non-decreasing).\n"
    "    equidistant-setpoint <v0> <v1> <v2> <v3> <v4> <v5>      - Set all 6 equidistant setpoints at once (values must be 0-100 and non-decreasing).\n"
    "\n";

}  // namespace varno_actions
