/* Starts a program and measures, from just before its fork, the time until
 *   --log FILE --padrao TEXT : TEXT appears in FILE (inotify on its folder,
 *                              the folder must exist), or
 *   --mapa                   : the program maps its first top-level window
 *                              (MapNotify on the root of $DISPLAY, windows
 *                              that are not override-redirect).
 * --hwm also prints the program's peak resident memory (VmHWM) read 500 ms
 * after that moment (and its resident anonymous and file-backed memory then).
 * The program is then ended with SIGTERM. Prints
 *   ms=<elapsed> hwm_kb=<peak or 0> anon_kb=<n> file_kb=<n>
 * The watcher sleeps in poll(): its cost is one wake-up per event, the same
 * for every program measured.
 *   nerim_cronometro --mapa --hwm -- PROGRAM ARGS...
 *   nerim_cronometro --log DIR/LOGs/Log_Pradex.txt --padrao "F019' FIM" -- PROGRAM ARGS... */
#define _GNU_SOURCE
#include <errno.h>
#include <libgen.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double agora(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int contem(const char* arquivo, const char* padrao) {
    FILE* f = fopen(arquivo, "rb");
    if (!f) return 0;
    static char buf[1 << 22];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    return memmem(buf, n, padrao, strlen(padrao)) != NULL;
}

static long anonimo, arquivo;
static long hwm(pid_t pid) {
    char caminho[64], linha[256];
    snprintf(caminho, sizeof caminho, "/proc/%d/status", (int)pid);
    FILE* f = fopen(caminho, "r");
    long kb = 0;
    if (!f) return 0;
    while (fgets(linha, sizeof linha, f))
        if (strncmp(linha, "VmHWM:", 6) == 0) kb = strtol(linha + 6, NULL, 10);
        else if (strncmp(linha, "RssAnon:", 8) == 0) anonimo = strtol(linha + 8, NULL, 10);
        else if (strncmp(linha, "RssFile:", 8) == 0) arquivo = strtol(linha + 8, NULL, 10);
    fclose(f);
    return kb;
}

int main(int argc, char** argv) {
    const char *log = NULL, *padrao = NULL;
    int mapa = 0, comHwm = 0, i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (!strcmp(argv[i], "--log") && i + 1 < argc) log = argv[++i];
        else if (!strcmp(argv[i], "--padrao") && i + 1 < argc) padrao = argv[++i];
        else if (!strcmp(argv[i], "--mapa")) mapa = 1;
        else if (!strcmp(argv[i], "--hwm")) comHwm = 1;
    }
    if (i + 1 >= argc || (!mapa && (!log || !padrao))) {
        fprintf(stderr, "uso: nerim_cronometro (--mapa | --log FILE --padrao TEXT) [--hwm] -- PROGRAM ARGS...\n");
        return 2;
    }
    char** prog = argv + i + 1;

    int fdEvento = -1;
    xcb_connection_t* x = NULL;
    if (mapa) {
        x = xcb_connect(NULL, NULL);
        if (xcb_connection_has_error(x)) { fprintf(stderr, "no display\n"); return 2; }
        xcb_screen_t* tela = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        uint32_t mascara = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t c = xcb_change_window_attributes_checked(x, tela->root, XCB_CW_EVENT_MASK, &mascara);
        xcb_generic_error_t* e = xcb_request_check(x, c);
        if (e) { fprintf(stderr, "cannot watch the root window\n"); return 2; }
        fdEvento = xcb_get_file_descriptor(x);
    } else {
        char* copia = strdup(log);
        fdEvento = inotify_init1(IN_CLOEXEC);
        if (inotify_add_watch(fdEvento, dirname(copia), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE) < 0) {
            perror("inotify_add_watch");
            return 2;
        }
        if (contem(log, padrao)) { fprintf(stderr, "the pattern is already in %s\n", log); return 2; }
    }

    const double t0 = agora();
    pid_t pid = fork();
    if (pid == 0) {
        if (x) close(xcb_get_file_descriptor(x));
        execvp(prog[0], prog);
        _exit(127);
    }
    double t1 = -1;
    while (t1 < 0) {
        struct pollfd p = {fdEvento, POLLIN, 0};
        int r = poll(&p, 1, 100);
        if (r < 0 && errno != EINTR) break;
        if (agora() - t0 > 120000) { fprintf(stderr, "timed out\n"); break; }
        int estado;
        if (r <= 0) {
            if (waitpid(pid, &estado, WNOHANG) == pid) { fprintf(stderr, "the program ended first\n"); return 1; }
            continue;
        }
        const double t = agora();
        if (mapa) {
            xcb_generic_event_t* ev;
            while ((ev = xcb_poll_for_event(x))) {
                if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                    !((xcb_map_notify_event_t*)ev)->override_redirect && t1 < 0)
                    t1 = t;
                free(ev);
            }
            if (xcb_connection_has_error(x)) break;
        } else {
            char buf[4096];
            (void)!read(fdEvento, buf, sizeof buf);
            if (contem(log, padrao)) t1 = t;
        }
        if (t1 < 0 && waitpid(pid, &estado, WNOHANG) == pid) { fprintf(stderr, "the program ended first\n"); return 1; }
    }
    long kb = 0;
    if (t1 >= 0 && comHwm) {
        usleep(500000);
        kb = hwm(pid);
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    if (t1 < 0) return 1;
    printf("ms=%.2f hwm_kb=%ld anon_kb=%ld file_kb=%ld\n", t1 - t0, kb, anonimo, arquivo);
    return 0;
}
