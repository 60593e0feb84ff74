#pragma once

// How long continuous reading may go without a parsed position before the
// last one no longer counts as live: three poll times, and never less than a
// second, so that a short poll time does not flicker on one lost reply.
int StaleAfterMs(int pollTimeMs);
