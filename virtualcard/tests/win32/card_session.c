// SPDX-License-Identifier: Apache-2.0
/* A 32-bit Windows program that drives kvtcard.exe's card through KVTDMX32.DLL, loaded by name
   as old programs load it.
     card_session calls               the card session; prints each result as the Linux driver
                                      does, exit 0 when every result is right
     card_session terminate EXE ARGS  starts EXE ARGS (kvtcard.exe run ...), waits for its card,
                                      ends it with TerminateProcess and measures how long until
                                      vbCardAdr(0) finds no card; exit 0 within a second
     card_session squat EXE           as another user in the session could: makes the card's
                                      section first, with rights that let others in or owned by
                                      another, and a live-looking card in it, or its wake event;
                                      exit 0 when the DLL ignores each and EXE run refuses to plug
                                      a card in beside it
     card_session watch-end           holds the card's section while kvtcard.exe ends; exit 0
                                      when it ended cleanly, unplugging its card
     card_session dead-owner EXE      leaves the card's section as an owner that has ended would,
                                      its last beat in the past, then one from the future; exit 0
                                      when EXE run plugs a card in at once over each
     card_session junk EXE            writes junk into the header words of EXE run's card, one
                                      kind after another; exit 0 when the card is found again
                                      within a second each time, its kvtcard still runs, and a
                                      second EXE run refuses the base rather than waiting, also
                                      once the owner is gone and this program beats its section
     card_session desk-stops N        drives the card as the desk does, a tick every 50 ms, and
                                      ends each of N runs with "DMX Stop" (F6) right after a
                                      tick's start, then leaves output stopped for 2 s */
#include "../card_session.h"

#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
/* After windows.h, which it needs. */
#include <sddl.h>

typedef int32_t(__stdcall* OneSlotFunction)(int32_t);
typedef int32_t(__stdcall* TwoSlotFunction)(int32_t, int32_t);
typedef int32_t(__stdcall* ThreeSlotFunction)(int32_t, int32_t, int32_t);

static HMODULE library;

static FARPROC function(const char* name) {
    FARPROC fn = GetProcAddress(library, name);
    if (fn == NULL) {
        fprintf(stderr, "FAIL %s: not exported\n", name);
        exit(2);
    }
    return fn;
}

static int32_t cardAdr(void) { return ((OneSlotFunction)function("vbCardAdr"))(0); }

static int32_t call(const struct KvtCardCall* c) {
    const int32_t* a = c->arguments;
    FARPROC fn = function(c->function);
    switch (c->argumentCount) {
        case 1:
            return ((OneSlotFunction)fn)(a[0]);
        case 2:
            return ((TwoSlotFunction)fn)(a[0], a[1]);
        default:
            return ((ThreeSlotFunction)fn)(a[0], a[1], a[2]);
    }
}

static double nowMs(void) {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

static int runSession(void) {
    int failures = 0;
    for (unsigned i = 0; i < kvtCardSessionLength; ++i) {
        const struct KvtCardCall* c = &kvtCardSession[i];
        const int32_t result = call(c);
        printf("%s = %d\n", c->function, (int)result);
        if (result != c->result) {
            fprintf(stderr, "FAIL %s returned %d, expected %d\n", c->function, (int)result,
                    (int)c->result);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

/* Polls vbCardAdr(0) until it answers `wanted`; the milliseconds that took, or -1 past limitMs. */
static double waitForCardAdr(int32_t wanted, double limitMs) {
    const double start = nowMs();
    while (cardAdr() != wanted) {
        if (nowMs() - start > limitMs) return -1;
        Sleep(1);
    }
    return nowMs() - start;
}

/* Starts argv[0..] as one command line and waits until its card answers at 0x100. */
static int startCard(int argc, char** argv, PROCESS_INFORMATION* process) {
    char commandLine[2048] = "";
    for (int i = 0; i < argc; ++i) {
        if (strlen(commandLine) + strlen(argv[i]) + 4 >= sizeof commandLine) return 0;
        strcat(commandLine, i == 0 ? "\"" : " ");
        strcat(commandLine, argv[i]);
        if (i == 0) strcat(commandLine, "\"");
    }
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, process)) {
        fprintf(stderr, "FAIL cannot start %s: error %lu\n", argv[0], GetLastError());
        return 0;
    }
    if (waitForCardAdr(256, 10000) < 0) {
        fprintf(stderr, "FAIL %s plugged no card in at 0x100 within 10 s\n", argv[0]);
        TerminateProcess(process->hProcess, 1);
        return 0;
    }
    return 1;
}

static int terminateCard(int argc, char** argv) {
    PROCESS_INFORMATION process;
    if (!startCard(argc, argv, &process)) return 1;
    int failures = 0;
    if (!TerminateProcess(process.hProcess, 9)) {
        fprintf(stderr, "FAIL TerminateProcess: error %lu\n", GetLastError());
        return 1;
    }
    const double gone = waitForCardAdr(0, 5000);
    if (gone < 0) {
        fprintf(stderr, "FAIL vbCardAdr(0) still finds the card 5 s after it ended\n");
        ++failures;
    } else {
        printf("vbCardAdr(0) = 0 %.0f ms after kvtcard.exe ended\n", gone);
        if (gone > 1000) {
            fprintf(stderr, "FAIL the card stayed on the bus for more than a second\n");
            ++failures;
        }
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return failures == 0 ? 0 : 1;
}

/* The desk's tick is stop, six writes, start; its "DMX Stop" comes within milliseconds of a
   tick's start. Run r writes 10 * (r + 1) + i to channel i + 1. */
static int deskStops(int runs) {
    const OneSlotFunction start = (OneSlotFunction)function("vbDMXStart");
    const OneSlotFunction stop = (OneSlotFunction)function("vbDMXStop");
    const ThreeSlotFunction write = (ThreeSlotFunction)function("vbWByte");
    const int32_t base = cardAdr();
    if (base != 256) {
        fprintf(stderr, "FAIL vbCardAdr(0) = %d, not 256\n", (int)base);
        return 1;
    }
    for (int run = 0; run < runs; ++run) {
        start(base);
        for (int tick = 0; tick < 10; ++tick) {
            Sleep(50);
            stop(base);
            for (int i = 0; i < 6; ++i) write(base, 1024 + i, 10 * (run + 1) + i);
            start(base);
        }
        Sleep((DWORD)run); /* 0, 1, 2 ... ms after the tick's start */
        stop(base);
        printf("DMX Stop %d\n", run);
        Sleep(2000);
    }
    return 0;
}

/* The card header's first fields as kvtcard lays them out (shared_card's CardState). */
struct CardHeader {
    uint64_t magic;
    uint64_t ownerToken;
    int64_t heartbeatNs;
    int32_t ownerPid;
    uint32_t typeCode;
    uint64_t control;
    uint64_t starts;
    uint64_t frames;
    uint32_t firmwareEnd;
    uint8_t addressLow, addressHigh, reserved[2];
    uint64_t ownerCreationTime;
};

static int64_t monotonicNs(void) {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return counter.QuadPart / frequency.QuadPart * 1000000000 +
           counter.QuadPart % frequency.QuadPart * 1000000000 / frequency.QuadPart;
}

/* Makes the card's section under `descriptor` with a live-looking card in it, as a squatter
   would, and checks that neither the DLL nor `kvtcard run` uses it. */
static int squatWith(const char* name, const char* descriptor, const char* kvtcard);

/* Makes the card's wake event first under `descriptor`; `kvtcard run` must refuse it, as a card
   woken through it would be another user's to wake or to hold asleep. */
static int squatEventWith(const char* sectionName, const char* descriptor, const char* kvtcard) {
    char name[300];
    snprintf(name, sizeof name, "%s-wake", sectionName);
    PSECURITY_DESCRIPTOR rights = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(descriptor, SDDL_REVISION_1, &rights,
                                                              NULL)) {
        fprintf(stderr, "FAIL cannot build %s\n", descriptor);
        return 1;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, rights, FALSE};
    HANDLE event = CreateEventA(&attributes, FALSE, FALSE, name);
    LocalFree(rights);
    if (event == NULL || GetLastError() == ERROR_ALREADY_EXISTS) {
        fprintf(stderr, "FAIL cannot make %s first\n", name);
        return 1;
    }
    int failures = 0;
    char commandLine[1024];
    snprintf(commandLine, sizeof commandLine, "\"%s\" run", kvtcard);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "FAIL cannot start %s\n", kvtcard);
        return 1;
    }
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        fprintf(stderr, "FAIL kvtcard.exe run plugged a card in beside a wake event made with %s\n",
                descriptor);
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        ++failures;
    } else if (!GetExitCodeProcess(process.hProcess, &code) || code != 1) {
        fprintf(stderr, "FAIL kvtcard.exe run ended with exit code %lu, not 1\n", code);
        ++failures;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(event);
    if (failures == 0) printf("a wake event made with %s: not used\n", descriptor);
    return failures;
}

static int squatWith(const char* name, const char* descriptor, const char* kvtcard) {
    PSECURITY_DESCRIPTOR rights = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(descriptor, SDDL_REVISION_1, &rights,
                                                              NULL)) {
        fprintf(stderr, "FAIL cannot build %s\n", descriptor);
        return 1;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, rights, FALSE};
    HANDLE section =
        CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 65664, name);
    LocalFree(rights);
    if (section == NULL || GetLastError() == ERROR_ALREADY_EXISTS) {
        fprintf(stderr, "FAIL cannot make %s first\n", name);
        return 1;
    }
    struct CardHeader* card = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0);
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    card->ownerPid = (int32_t)GetCurrentProcessId();
    card->ownerCreationTime = ((uint64_t)created.dwHighDateTime << 32) | created.dwLowDateTime;
    card->typeCode = 128;
    card->magic = 0x4B56544341524406ull; /* kCardMagic of kvtcard/card_state.h */

    int failures = 0;
    /* Beaten fresh for a while, so that the DLL's re-checks would see a live card, were it to
       use this section at all. */
    for (int i = 0; i < 20; ++i) {
        card->heartbeatNs = monotonicNs();
        if (cardAdr() != 0) {
            fprintf(stderr, "FAIL the DLL uses a card section made with %s\n", descriptor);
            ++failures;
            break;
        }
        Sleep(10);
    }

    /* Refused for its rights, not for a live owner. */
    card->heartbeatNs = 0;
    char commandLine[1024];
    snprintf(commandLine, sizeof commandLine, "\"%s\" run", kvtcard);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "FAIL cannot start %s\n", kvtcard);
        return 1;
    }
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        fprintf(stderr, "FAIL kvtcard.exe run plugged a card into a section made with %s\n",
                descriptor);
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        ++failures;
    } else if (!GetExitCodeProcess(process.hProcess, &code) || code != 1) {
        fprintf(stderr, "FAIL kvtcard.exe run ended with exit code %lu, not 1\n", code);
        ++failures;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    UnmapViewOfFile(card);
    CloseHandle(section);
    if (failures == 0) printf("a card section made with %s: not used\n", descriptor);
    return failures;
}

/* The card section's name at 0x100 for this user, as kvtcard makes it; 0 when it cannot. */
static int cardSectionName(char* name, size_t size, char** sid) {
    HANDLE token;
    DWORD length = 0;
    char info[256];
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ||
        !GetTokenInformation(token, TokenUser, info, sizeof info, &length) ||
        !ConvertSidToStringSidA(((TOKEN_USER*)info)->User.Sid, sid)) {
        fprintf(stderr, "FAIL cannot read this user's SID\n");
        return 0;
    }
    snprintf(name, size, "Local\\kvtcard-%s-0x100", *sid);
    return 1;
}

/* Holds the card's section while kvtcard.exe ends; exit 0 when it ended cleanly, having
   unplugged its card (a zero heartbeat) rather than dying with it. */
static int watchEnd(void) {
    char name[256];
    char* sid = NULL;
    if (!cardSectionName(name, sizeof name, &sid)) return 2;
    if (waitForCardAdr(256, 10000) < 0) {
        fprintf(stderr, "FAIL no card at 0x100 within 10 s\n");
        return 1;
    }
    HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
    const struct CardHeader* card =
        section != NULL ? MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0) : NULL;
    if (card == NULL) {
        fprintf(stderr, "FAIL cannot map %s\n", name);
        return 1;
    }
    printf("watching\n");
    if (waitForCardAdr(0, 30000) < 0) {
        fprintf(stderr, "FAIL the card did not leave the bus within 30 s\n");
        return 1;
    }
    if (card->heartbeatNs != 0) {
        fprintf(stderr, "FAIL kvtcard.exe died with its card instead of unplugging it\n");
        return 1;
    }
    printf("unplugged cleanly\n");
    return 0;
}

/* Runs `kvtcard run` and waits up to 10 s for its end; its exit code, or -1 when it runs on. */
static long runKvtcardOnce(const char* kvtcard) {
    char commandLine[1024];
    snprintf(commandLine, sizeof commandLine, "\"%s\" run", kvtcard);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        return -2;
    }
    DWORD code = 0;
    long result = -1;
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    } else if (GetExitCodeProcess(process.hProcess, &code)) {
        result = (long)code;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

static struct CardHeader* volatile beaten;
static volatile LONG stopBeating;

static DWORD WINAPI keepBeating(LPVOID unused) {
    (void)unused;
    while (!stopBeating) {
        beaten->heartbeatNs = monotonicNs();
        Sleep(20);
    }
    return 0;
}

/* Another program of the same user writes junk into the running card's header. */
static int junk(const char* kvtcard) {
    char name[256];
    char* sid = NULL;
    if (!cardSectionName(name, sizeof name, &sid)) return 2;
    char* argv[] = {(char*)kvtcard, "run"};
    PROCESS_INFORMATION owner;
    if (!startCard(2, argv, &owner)) return 1;
    HANDLE section = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
    unsigned char* bytes = section != NULL ? MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0) : NULL;
    if (bytes == NULL) {
        fprintf(stderr, "FAIL cannot map %s\n", name);
        TerminateProcess(owner.hProcess, 1);
        return 1;
    }
    struct CardHeader* card = (struct CardHeader*)bytes;
    static const char* const kinds[] = {"magic", "owner token", "owner process id",
                                        "owner creation time", "the whole header, random"};
    int failures = 0;
    srand(22);
    for (int kind = 0; kind < 5; ++kind) {
        switch (kind) {
            case 0:
                card->magic = 7;
                break;
            case 1:
                card->ownerToken = 0x5A5A5A5A5A5A5A5Aull;
                break;
            case 2:
                card->ownerPid = 0x7FFFFFF0;
                break;
            case 3:
                card->ownerCreationTime = 1;
                break;
            default:
                for (int i = 0; i < 128; ++i) bytes[i] = (unsigned char)rand();
        }
        const double back = waitForCardAdr(256, 3000);
        if (back < 0) {
            fprintf(stderr, "FAIL junk in %s: the card is not found again within 3 s\n",
                    kinds[kind]);
            ++failures;
        } else if (back > 1000) {
            fprintf(stderr, "FAIL junk in %s: the card was found again only after %.0f ms\n",
                    kinds[kind], back);
            ++failures;
        }
        if (WaitForSingleObject(owner.hProcess, 0) == WAIT_OBJECT_0) {
            fprintf(stderr, "FAIL junk in %s ended kvtcard.exe\n", kinds[kind]);
            return 1;
        }
        const long second = runKvtcardOnce(kvtcard);
        if (second != 1) {
            fprintf(stderr, "FAIL after junk in %s a second kvtcard.exe run %s\n", kinds[kind],
                    second == -1 ? "did not end within 10 s" : "did not end with exit code 1");
            ++failures;
        }
        if (failures == 0) printf("junk in %s: found again after %.0f ms\n", kinds[kind], back);
    }
    /* The owner gone and its section beaten by this program, which is no kvtcard: refused. */
    TerminateProcess(owner.hProcess, 0);
    WaitForSingleObject(owner.hProcess, 5000);
    CloseHandle(owner.hThread);
    CloseHandle(owner.hProcess);
    beaten = card;
    HANDLE beater = CreateThread(NULL, 0, keepBeating, NULL, 0, NULL);
    const long refused = runKvtcardOnce(kvtcard);
    stopBeating = 1;
    WaitForSingleObject(beater, 5000);
    CloseHandle(beater);
    if (refused != 1) {
        fprintf(stderr, "FAIL kvtcard.exe run over a section beaten by no kvtcard %s\n",
                refused == -1 ? "did not end within 10 s" : "did not end with exit code 1");
        ++failures;
    } else {
        printf("a section beaten by no kvtcard: refused\n");
    }
    UnmapViewOfFile(bytes);
    CloseHandle(section);
    return failures == 0 ? 0 : 1;
}

/* Makes the card's section as kvtcard does, or opens the one there, with an owner in it that
   has ended (this process's id, but another creation time: a later process that took the id
   over) whose last beat is `beat`; then checks that `kvtcard run` plugs a card in over it at
   once. A beat from the future is junk: it never goes stale, so waiting for that would be for
   ever. */
static int plugOverDeadOwner(const char* name, const char* sid, int64_t beat, const char* what,
                             const char* kvtcard) {
    char descriptor[256];
    snprintf(descriptor, sizeof descriptor, "O:%sD:P(A;;GA;;;%s)", sid, sid);
    PSECURITY_DESCRIPTOR rights = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(descriptor, SDDL_REVISION_1, &rights,
                                                              NULL)) {
        fprintf(stderr, "FAIL cannot build %s\n", descriptor);
        return 1;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, rights, FALSE};
    HANDLE section =
        CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 65664, name);
    LocalFree(rights);
    struct CardHeader* card =
        section != NULL ? MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0) : NULL;
    if (card == NULL) {
        fprintf(stderr, "FAIL cannot make %s\n", name);
        return 1;
    }
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    card->ownerPid = (int32_t)GetCurrentProcessId();
    card->ownerCreationTime =
        (((uint64_t)created.dwHighDateTime << 32) | created.dwLowDateTime) + 1;
    card->typeCode = 128;
    card->heartbeatNs = beat;
    card->magic = 0x4B56544341524406ull; /* kCardMagic of kvtcard/card_state.h */

    char commandLine[1024];
    snprintf(commandLine, sizeof commandLine, "\"%s\" run", kvtcard);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    int failures = 0;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "FAIL cannot start %s\n", kvtcard);
        ++failures;
    } else {
        const double plugged = waitForCardAdr(256, 5000);
        if (plugged < 0) {
            fprintf(stderr, "FAIL kvtcard.exe run plugged no card in within 5 s over %s\n", what);
            ++failures;
        } else {
            printf("over %s: plugged in after %.0f ms\n", what, plugged);
        }
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, 5000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (waitForCardAdr(0, 5000) < 0) {
            fprintf(stderr, "FAIL the card stayed on the bus after kvtcard.exe ended\n");
            ++failures;
        }
    }
    UnmapViewOfFile(card);
    CloseHandle(section);
    return failures;
}

static int deadOwner(const char* kvtcard) {
    char name[256];
    char* sid = NULL;
    if (!cardSectionName(name, sizeof name, &sid)) return 2;
    const int64_t now = monotonicNs();
    const int64_t second = 1000000000;
    /* The control: a beat long past. Then one an hour ahead. */
    int failures = plugOverDeadOwner(name, sid, now > 5 * second ? now - 5 * second : 1,
                                     "a beat from the past", kvtcard);
    failures += plugOverDeadOwner(name, sid, monotonicNs() + 3600 * second,
                                  "a beat from the future", kvtcard);
    return failures == 0 ? 0 : 1;
}

static int squat(const char* kvtcard) {
    char name[256];
    char* sid = NULL;
    if (!cardSectionName(name, sizeof name, &sid)) return 2;
    /* Everyone may open and write it: owned by whoever the system names, and owned by this user. */
    char mine[256];
    snprintf(mine, sizeof mine, "O:%sD:(A;;GA;;;WD)", sid);
    const char* descriptors[] = {"D:(A;;GA;;;WD)", mine, "O:BAD:(A;;GA;;;BA)"};
    int failures = 0;
    for (unsigned i = 0; i < sizeof descriptors / sizeof descriptors[0]; ++i)
        failures += squatWith(name, descriptors[i], kvtcard);
    for (unsigned i = 0; i < sizeof descriptors / sizeof descriptors[0]; ++i)
        failures += squatEventWith(name, descriptors[i], kvtcard);
    return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    /* The same bytes as the Linux program: no CR before each LF. */
    _setmode(_fileno(stdout), _O_BINARY);
    setvbuf(stdout, NULL, _IONBF, 0);
    library = LoadLibraryA("KVTDMX32.DLL");
    if (library == NULL) {
        fprintf(stderr, "FAIL LoadLibraryA(\"KVTDMX32.DLL\"): error %lu\n", GetLastError());
        return 2;
    }
    if (argc == 2 && strcmp(argv[1], "calls") == 0) return runSession();
    if (argc >= 3 && strcmp(argv[1], "terminate") == 0) return terminateCard(argc - 2, argv + 2);
    if (argc == 3 && strcmp(argv[1], "squat") == 0) return squat(argv[2]);
    if (argc == 2 && strcmp(argv[1], "watch-end") == 0) return watchEnd();
    if (argc == 3 && strcmp(argv[1], "dead-owner") == 0) return deadOwner(argv[2]);
    if (argc == 3 && strcmp(argv[1], "junk") == 0) return junk(argv[2]);
    if (argc == 3 && strcmp(argv[1], "desk-stops") == 0) return deskStops(atoi(argv[2]));
    fprintf(stderr,
            "usage: card_session calls | terminate EXE ARGS... | squat EXE | watch-end |"
            " dead-owner EXE | junk EXE | desk-stops N\n");
    return 2;
}
