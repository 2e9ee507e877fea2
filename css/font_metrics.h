// A font's metrics as the client answers them: every font-metrics reader of
// the widget side (canvas text, queries, style) uses this record.
#pragma once

namespace css {

struct FontMetrics {
  float ascent = 0, descent = 0;
  float extra[3] = {};  // read only by the client and the layout engine
  float em_ascent = 0, em_descent = 0;
};

}  // namespace css
