// Test only: a rendering state for the real glue, scripted by the widget's
// own ops. Each element of an "ops" host message's array that is an object
// with a text member "fake" is a command, run in order as the message
// reaches the renderer:
//
//   {"fake":"events","events":[...]}        these events come back with the message's
//   {"fake":"layout","height":H,"innerHeight":I,"content":C,"boxes":[[node,x,y,w,h],...]}
//                                           a new layout: fields set, size events emitted
//   {"fake":"paint",...}                    the next composition answers this paint output
//                                           (helper/fake's "paint" object, shared records in it)
//   {"fake":"hit","node":N}                 element-from-point answers N (null: no answer)
//   {"fake":"cursor","text":T}              the cursor at the pointer
//   {"fake":"evaluate","answer":"pointer"|"auto"|"none"}  the cursor evaluation's answer
//   {"fake":"claim","x":b,"y":b,"hold":b}   the gesture probe's answer
//   {"fake":"pointer","events":[[...],...]} the next pointer inputs' events, one list per call
//   {"fake":"tick","events":[[...],...]}    the next frame ticks' events, likewise
//   {"fake":"measure","items":[[font,text],...]}  measures now; the widths come back as
//                                           {"type":"violation","detail":"widths W,..."}
//
// A query {"type":"query","qid":N,"query":Q} answers {"type":"result","qid":N,"result":R}:
// {"width":W,"height":H} for "viewport", the hit node for "elementFromPoint", else Q.
#pragma once

#include "helper/rendering_state.h"

namespace sandbox::testing {

helper::RenderingStateFactory fake_rendering_factory();

}  // namespace sandbox::testing
