/* A 32-bit Windows program that drives kvtcard.exe's card through KVTDMX32.DLL, loaded by name
   as old programs load it.
     card_session calls               the card session; prints each result as the Linux driver
                                      does, exit 0 when every result is right
     card_session terminate EXE ARGS  starts EXE ARGS (kvtcard.exe run ...), waits for its card,
                                      ends it with TerminateProcess and measures how long until
                                      vbCardAdr(0) finds no card; exit 0 within a second */
#include "../card_session.h"

#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

typedef int32_t(__stdcall* Fn1)(int32_t);
typedef int32_t(__stdcall* Fn2)(int32_t, int32_t);
typedef int32_t(__stdcall* Fn3)(int32_t, int32_t, int32_t);

static HMODULE library;

static FARPROC function(const char* name) {
    FARPROC fn = GetProcAddress(library, name);
    if (fn == NULL) {
        fprintf(stderr, "FAIL %s: not exported\n", name);
        exit(2);
    }
    return fn;
}

static int32_t cardAdr(void) { return ((Fn1)function("vbCardAdr"))(0); }

static int32_t call(const struct KvtCardCall* c) {
    const int32_t* a = c->arguments;
    FARPROC fn = function(c->function);
    switch (c->argumentCount) {
        case 1:
            return ((Fn1)fn)(a[0]);
        case 2:
            return ((Fn2)fn)(a[0], a[1]);
        default:
            return ((Fn3)fn)(a[0], a[1], a[2]);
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
    fprintf(stderr, "usage: card_session calls | terminate EXE ARGS...\n");
    return 2;
}
