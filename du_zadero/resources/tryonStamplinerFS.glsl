// Stamp liner: stamped in the colour, as foundation covers.
#include <tryonFoundationFS>
