#pragma once
// How a screen reader sees the window's containers: the main window is the one frame (a
// window, with its caption as its name, active while it is); its client area and the panels
// are panes inside it, never fillers or frames. A panel seen as a frame of its own is taken for an inactive window, and a reader then
// keeps quiet about the focus moving inside it.
namespace app {

// Installs the accessibility factory for the window and its panels; once per process.
void InstallFormAccessible();

}  // namespace app
