// libdu_zadero.so is the components linked whole; this unit only anchors the target.
namespace dovoradad {
int library_anchor = 0;
}
