# Which target's sources may include the headers of which targets, besides their own: a row per
# target, read by CheckLayering.cmake. ALL allows everything. A row named after a folder ("tests/")
# holds for every target defined in that folder or below it that has no row of its own.
#   layering_row(<target> [<target whose headers it may include>...|ALL])
#   layering_row(<folder>/ [<target>...|ALL])
# The rows go only downward and follow what each target links, so the widget-free targets see no
# widget target and tarnwell sees nothing of vexmo; where a target includes a header of one it
# does not link, the row says why.

# platform/
layering_row(quillmoor_platform)
layering_row(quillmoor_platform_qt quillmoor_platform)
layering_row(quillmoor_platform_widgets quillmoor_platform)

# pdf/
layering_row(quillmoor_pdf quillmoor_platform_qt quillmoor_platform)

# printing/: the typed service, then its backends.
layering_row(quillmoor_printing quillmoor_platform)
layering_row(quillmoor_printing_backends quillmoor_printing quillmoor_pdf quillmoor_platform_qt
  quillmoor_platform)

layering_row(quillmoor_textinput quillmoor_platform)

# printer/: the printer object over the printing service's records.
layering_row(quillmoor_printer quillmoor_printing quillmoor_platform)
layering_row(quillmoor_printer_ui quillmoor_printer quillmoor_printing quillmoor_platform
  quillmoor_platform_widgets)

# settings/
layering_row(quillmoor_options quillmoor_platform)
layering_row(quillmoor_settings quillmoor_options quillmoor_printer quillmoor_platform)
layering_row(quillmoor_settings_ui quillmoor_settings quillmoor_options quillmoor_printer
  quillmoor_platform)

# engine/
layering_row(quillmoor_engine_layout quillmoor_options quillmoor_platform)
layering_row(quillmoor_engine quillmoor_engine_layout quillmoor_printer quillmoor_options
  quillmoor_platform)

layering_row(quillmoor_jobs quillmoor_engine quillmoor_engine_layout quillmoor_textinput
  quillmoor_settings quillmoor_options quillmoor_printer quillmoor_platform)

# preview/
layering_row(quillmoor_preview quillmoor_jobs quillmoor_engine quillmoor_engine_layout
  quillmoor_textinput quillmoor_settings quillmoor_options quillmoor_printer quillmoor_platform_qt
  quillmoor_platform)
layering_row(quillmoor_preview_widgets quillmoor_preview quillmoor_jobs quillmoor_engine
  quillmoor_engine_layout quillmoor_textinput quillmoor_settings quillmoor_options
  quillmoor_printer quillmoor_platform_qt quillmoor_platform)

# frontend/. The clipboard dialog catches a cancelled request (jobs/PrintProgress.h, inline).
layering_row(quillmoor_frontend_parts quillmoor_platform_widgets quillmoor_platform)
layering_row(quillmoor_frontend_dialogs quillmoor_jobs quillmoor_options quillmoor_platform_widgets
  quillmoor_platform)
layering_row(quillmoor_frontend_progress quillmoor_jobs quillmoor_engine quillmoor_engine_layout
  quillmoor_textinput quillmoor_settings quillmoor_options quillmoor_printer
  quillmoor_platform_widgets quillmoor_platform)
# The command line names papers by their numbers (printer/DevMode.h).
layering_row(quillmoor_frontend_commandline quillmoor_options quillmoor_printer quillmoor_platform)
# Everything beneath the program's main window.
set(beneath_frontend_main
  quillmoor_frontend_parts quillmoor_frontend_dialogs quillmoor_frontend_progress
  quillmoor_frontend_commandline
  quillmoor_preview_widgets quillmoor_preview quillmoor_jobs quillmoor_engine
  quillmoor_engine_layout quillmoor_textinput quillmoor_settings_ui quillmoor_settings
  quillmoor_options quillmoor_printer_ui quillmoor_printer quillmoor_printing_backends
  quillmoor_printing quillmoor_pdf quillmoor_platform_widgets quillmoor_platform_qt
  quillmoor_platform)
layering_row(quillmoor_frontend_main ${beneath_frontend_main})
layering_row(quillmoor_frontend_program quillmoor_frontend_main ${beneath_frontend_main})
layering_row(vexmo quillmoor_frontend_program quillmoor_frontend_main ${beneath_frontend_main})

# regtool/: tarnwell stays on the widget-free platform target.
layering_row(quillmoor_regtool quillmoor_platform)
layering_row(tarnwell quillmoor_regtool quillmoor_platform)

# resources/: the front end's pictures, no headers.
layering_row(quillmoor_frontend_resources)

layering_row(tests/ ALL)
layering_row(bench/ ALL)
