/*
 * Turns rows into listed elements, each behaviour taking its first step here; every kept element
 * owns the one after it through `next`.
 */
#include "runtime/screen/element_group.h"

#include "runtime/screen/screen_element_list.h"

namespace tvl {

void build_screen_element_group(screen_element_group& group, std::span<const element_descriptor> rows) {
    screen_element_ref previous;
    for (const element_descriptor& row : rows) {
        screen_element_ref e = add_screen_element(row.texture, row.x, row.y);
        e->transparency = row.transparency;
        e->sync_instance();
        if (row.factory) {
            e->behaviour = row.factory();
            e->parameters[0] = row.parameter;
            bool keep = false;
            if (e->behaviour) {
                e->behaviour->on_attach(*e);
                keep = e->behaviour->update(*e);
            }
            if (!keep) {
                remove_screen_element(e);
                return;
            }
        }
        // Only a kept row reaches this point, so a failed row is never linked, and `group` keeps
        // its earlier value when no row was kept.
        if (!previous)
            group = e;
        else
            previous->next = e;
        previous = e;
    }
}

}  // namespace tvl
