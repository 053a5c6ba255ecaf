#pragma once
// The answers NPCs give to romantic requests in their mail.

struct EngineRun;

// Accepts or refuses a romantic request ('T' smile, 'Y' kiss, 'U' dinner, 'I' a night) from
// the sender's player number, and mails the answer back.
void answerRequest(EngineRun& run, char request, int senderNumber);
