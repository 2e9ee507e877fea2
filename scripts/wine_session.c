/* Holds the wine session open for the Windows test stage. Wine ends the
   desktop process a moment after the last program using the desktop exits,
   and a program started while it is ending can wait without ever running;
   this program takes the desktop once (which starts the desktop process and
   waits until it is up), says "ready" on standard output and then sleeps
   until the stage ends the wine server. */
#include <windows.h>
#include <stdio.h>

int main(void) {
  if (GetDesktopWindow() == NULL) return 1;
  printf("ready\n");
  fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
