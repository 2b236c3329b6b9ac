"""PNG figures.  Each builder returns a matplotlib Figure (no pyplot state);
`save` writes it with its title and axis labels in the PNG text chunks."""
import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib import colormaps
from matplotlib.colors import ListedColormap, LogNorm, Normalize
from matplotlib.figure import Figure
from matplotlib.ticker import FixedLocator, MaxNLocator, ScalarFormatter

SIZE = (11.0, 7.5)   # inches
DPI = 100

# Report columns shown in profiles and maps, with their axis labels.
FIELD_LABELS = [
    ('P (PA)', 'Pressure (Pa)'),
    ('T (DEG-C)', 'Temperature (°C)'),
    ('SG', 'Gas saturation (-)'),
    ('XRN1(LIQ)', 'RN1 mass fraction in liquid (-)'),
    ('XRN2(LIQ)', 'RN2 mass fraction in liquid (-)'),
]

SERIES_LABELS = {
    'FOFT': ['Pressure (Pa)', 'Temperature (°C)', 'Brine mass fraction, liquid (-)',
             'RN1 mass fraction, gas (-)', 'RN2 mass fraction, gas (-)'],
    'COFT': ['Gas flow (kg/s)', 'Liquid flow (kg/s)', 'Heat flow (W)'],
    'GOFT': ['Generation rate (kg/s or W)', 'Enthalpy (J/kg)', 'RN1 mass fraction, gas (-)',
             'RN2 mass fraction, gas (-)', 'Brine mass fraction, liquid (-)'],
}
SERIES_TITLES = {
    'FOFT': 'Element time series (FOFT)',
    'COFT': 'Connection time series (COFT)',
    'GOFT': 'Sink/source time series (GOFT)',
}
AXIS_NAMES = {0: 'x (m)', 1: 'y (m)', 2: 'z (m)'}


def time_axis(tmax):
    """Scale and label of a time axis for times up to tmax seconds."""
    if tmax >= 2 * 365.25 * 86400:
        return 1.0 / (365.25 * 86400), 'Time (years)'
    if tmax >= 2 * 86400:
        return 1.0 / 86400, 'Time (days)'
    return 1.0, 'Time (s)'


def format_time(t):
    """A time for titles and legends: in years from two years, in days from
    one day, else in seconds."""
    if t >= 2 * 365.25 * 86400:
        return '%.4g years' % (t / (365.25 * 86400))
    if t >= 86400:
        d = t / 86400
        return '%.4g day%s' % (d, '' if d == 1 else 's')
    return '%.6g s' % t


def _grid(fig, n):
    cols = 1 if n == 1 else 2 if n <= 4 else 3
    rows = (n + cols - 1) // cols
    fig.qx_grid = (rows, cols, n)
    return [fig.add_subplot(rows, cols, q + 1) for q in range(n)]


def _time_legend(fig, ax):
    """The legend of the print times: in the free cell of the panel grid
    when there is one, else in the first panel; with many print times it
    names six of them (the colours run from early to late)."""
    handles, labels = ax.get_legend_handles_labels()
    if len(handles) > 6:
        pick = sorted(set(np.linspace(0, len(handles) - 1, 6).round().astype(int)))
        handles, labels = [handles[k] for k in pick], [labels[k] for k in pick]
    rows, cols, n = getattr(fig, 'qx_grid', (1, 1, 1))
    if n < rows * cols:
        free = fig.add_subplot(rows, cols, n + 1)
        free.axis('off')
        return free.legend(handles, labels, loc='center', title='print time')
    return ax.legend(handles, labels, fontsize='small')


def _figure(title):
    fig = Figure(figsize=SIZE, dpi=DPI)
    FigureCanvasAgg(fig)
    fig.suptitle(title)
    fig.qx_axes = []   # the axes that carry data (colour bars excluded)
    return fig


# A radionuclide map or profile on a log scale spans this many decades
# below its largest value; smaller values take the lowest colour.
LOG_DECADES = 4


def _finite(v):
    v = np.asarray(v, dtype=float)
    return v[np.isfinite(v)]


def all_zero(arrays):
    """True when no array holds a finite nonzero value."""
    return not any(np.any(_finite(a) != 0) for a in arrays)


def constant_value(arrays):
    """The one finite value all arrays hold, or None."""
    v = np.concatenate([_finite(a) for a in arrays]) if arrays else np.zeros(0)
    if not len(v) or v.max() - v.min() > 1e-9 * max(abs(v.max()), abs(v.min())):
        return None
    return float(v[0])


def _tidy(ax, x=True, y=True):
    """Few ticks, numbers in scientific notation with the exponent at the
    axis end: tick labels of neighbouring panels never run into each other."""
    for on, axis in ((x, ax.xaxis), (y, ax.yaxis)):
        if not on or axis.get_scale() != 'linear':
            continue
        axis.set_major_locator(MaxNLocator(nbins=5))
        fmt = ScalarFormatter(useMathText=True)
        fmt.set_powerlimits((-3, 4))
        fmt.set_useOffset(False)
        axis.set_major_formatter(fmt)


def series_figure(series, legends, well=None, kinds=None):
    """One panel per quantity of the file, one line per group; panels that
    would be all zero are left out.  well: for a well test, a dict with
    'p0' (reference pressure per group) and 'production' (True when the
    well produces): the pressure panel shows the drawdown (or the pressure
    rise) and every panel uses a log time axis.  kinds: for GOFT, the
    quantity each source injects ('water (COM1)', 'heat (HEAT)', ...); the
    rates of each quantity get a panel and a scale of their own."""
    fig = _figure(SERIES_TITLES[series.kind] + ('  -  well test' if well else ''))
    labels = SERIES_LABELS[series.kind]
    times = np.asarray(series.times, dtype=float)
    scale, tlabel = time_axis(float(np.nanmax(times)) if len(times) else 0.0)
    panels = []    # (title, y label, [(legend, values)])
    for q, label in enumerate(labels):
        lines = [(name, v[:, q]) for v, name in zip(series.values, legends)]
        if series.kind == 'FOFT' and q == 0 and well and well['p0'] is not None:
            p0 = well['p0']
            if well['production']:
                lines = [(n, p0[g] - v) for g, (n, v) in enumerate(lines)]
                label = 'Drawdown P0 - P (Pa)'
            else:
                lines = [(n, v - p0[g]) for g, (n, v) in enumerate(lines)]
                label = 'Pressure rise P - P0 (Pa)'
        if series.kind == 'GOFT' and q == 0 and kinds:
            for kind in dict.fromkeys(kinds):
                sub = [(n, v) for (n, v), k in zip(lines, kinds) if k == kind]
                unit = '(W)' if kind.startswith('heat') else '(kg/s)'
                panels.append(('Rate of %s' % kind, 'Rate of %s %s' % (kind, unit), sub, True))
            continue
        panels.append((label.split(' (')[0], label, lines, False))
    kept = [p for p in panels if not all_zero([v for _, v in p[2]])]
    # a quantity with one value throughout (the temperature of an
    # isothermal run) is named in a footnote instead of a flat panel
    # (a constant source rate keeps its panel)
    flat = [(p, None if p[3] else constant_value([v for _, v in p[2]])) for p in kept]
    unchanged = [_named_value(p[1], c) for p, c in flat if c is not None]
    kept = [p for p, c in flat if c is None] or kept[:1] or panels[:1]
    if unchanged:
        fig.text(0.01, 0.005, 'Unchanged throughout: ' + ', '.join(unchanged), fontsize='small')
    axes = _grid(fig, len(kept))
    log_time = bool(well) and len(times) and np.all(times > 0)
    for ax, (title, label, lines, _) in zip(axes, kept):
        for name, v in lines:
            ax.plot(times * scale, v, label=name)
        if log_time:
            ax.set_xscale('log')
        ax.set_xlabel(tlabel)
        ax.set_ylabel(label)
        ax.set_title(title, pad=14)
        ax.grid(True, alpha=0.3)
        _tidy(ax)
        ax.legend(fontsize='small', ncol=1 + len(lines) // 8)
        fig.qx_axes.append(ax)
    fig.tight_layout(rect=(0, 0.03 if unchanged else 0, 1, 1))
    return fig


def steps_figure(steps, reductions=()):
    """Time-step size and Newton iterations against simulated time; the
    reduced sizes tried after failed attempts are marked."""
    fig = _figure('Time steps')
    t = np.array([s.time for s in steps])
    dt = np.array([s.dt for s in steps])
    it = np.array([s.iter for s in steps])
    scale, tlabel = time_axis(float(np.nanmax(t)) if len(t) else 0.0)
    a1, a2 = fig.add_subplot(2, 1, 1), fig.add_subplot(2, 1, 2)
    a1.plot(t * scale, dt, marker='.', linestyle='-', label='converged steps')
    if len(reductions):
        tr = np.array([r.time for r in reductions])
        # a failure at the very start sits at the first step's time on a log axis
        tr = np.where(tr > 0, tr, t.min() if len(t) else 0.0)
        a1.plot(tr * scale, [r.dt for r in reductions], marker='x', linestyle='', color='tab:red',
                label='reduced after a failed attempt (%d)' % len(reductions))
        a1.legend(fontsize='small')
    if np.all(dt > 0) and dt.max() > 20 * dt.min():
        a1.set_yscale('log')
    a1.set_xlabel(tlabel)
    a1.set_ylabel('Time-step size (s)')
    a1.set_title('Time-step size')
    a2.step(t * scale, it, where='post', marker='.')
    a2.set_xlabel(tlabel)
    a2.set_ylabel('Newton iterations (-)')
    a2.yaxis.set_major_locator(MaxNLocator(integer=True))
    if len(it) and np.isfinite(it).any():
        a2.set_ylim(0, np.nanmax(it) + 1)   # whole counts from 0
    a2.set_title('Newton iterations per converged step')
    for a in (a1, a2):
        if len(t) and np.all(t > 0) and t.max() > 1000 * t.min():
            a.set_xscale('log')   # steps grow over orders of magnitude
        a.grid(True, alpha=0.3)
        fig.qx_axes.append(a)
    fig.tight_layout()
    return fig


def _coord_label(geo, axis):
    if geo.kind == 'radial' and axis == 0:
        return 'Radius r (m)'
    return AXIS_NAMES[axis]


def _wide(v):
    v = np.asarray(v, dtype=float)
    v = v[np.isfinite(v)]
    return len(v) and np.all(v > 0) and v.max() > 100 * v.min()


def time_colours(n):
    """One colour per print time, from early (dark) to late (bright)."""
    cmap = colormaps['viridis']
    return [cmap(0.85 * k / max(n - 1, 1)) for k in range(n)]


def profile_figure(geo, steps, coords, axis):
    """Values against the one coordinate that varies (coords: per element),
    one line per print time: steps is a list of (time, fields).  Quantities
    that are zero at every time are left out."""
    fig = _figure('Profiles at %d print time%s' % (len(steps), '' if len(steps) == 1 else 's'))
    order = np.argsort(coords)
    c = np.asarray(coords)[order]
    nan = np.full(len(coords), np.nan)
    shown = [(key, label) for key, label in FIELD_LABELS
             if not all_zero([f.get(key, nan) for _, f in steps])]
    flat = [(kl, constant_value([f.get(kl[0], nan) for _, f in steps])) for kl in shown]
    unchanged = [_named_value(kl[1], c) for kl, c in flat if c is not None]
    shown = [kl for kl, c in flat if c is None] or shown[:1] or FIELD_LABELS[:1]
    if unchanged:
        fig.text(0.01, 0.005, 'The same everywhere and at every print time: ' + ', '.join(unchanged),
                 fontsize='small')
    axes = _grid(fig, len(shown))
    vertical = axis == 2   # depth profiles stand upright
    colours = time_colours(len(steps))
    for ax, (key, label) in zip(axes, shown):
        allv = np.concatenate([np.asarray(f.get(key, nan), dtype=float) for _, f in steps])
        log_v = key.startswith('XRN') and _wide(allv)
        floor = np.nanmax(allv) * 10.0 ** -LOG_DECADES if log_v else 0.0
        for (t, f), colour in zip(steps, colours):
            v = np.asarray(f.get(key, nan), dtype=float)[order]
            if log_v:
                # values far below the largest (a boundary block) are left out
                v = np.where(v >= floor, v, np.nan)
            args = (v, c) if vertical else (c, v)
            ax.plot(*args, marker='.', color=colour, label='t = %s' % format_time(t))
        if vertical:
            ax.set_xlabel(label)
            ax.set_ylabel(_coord_label(geo, axis))
            if log_v:
                ax.set_xscale('log')
                ax.set_xlim(floor, np.nanmax(allv) * 2)
        else:
            ax.set_xlabel(_coord_label(geo, axis))
            ax.set_ylabel(label)
            if _wide(c):
                ax.set_xscale('log')
            if log_v:
                ax.set_yscale('log')
                ax.set_ylim(floor, np.nanmax(allv) * 2)
        ax.set_title(label.split(' (')[0], pad=14)
        ax.grid(True, alpha=0.3)
        _tidy(ax)
        fig.qx_axes.append(ax)
    _time_legend(fig, axes[0])
    fig.tight_layout(rect=(0, 0.03 if unchanged else 0, 1, 1))
    return fig


def colour_scale(key, arrays):
    """The colour scale of one quantity over every print time: ('constant',
    value) when it has one value everywhere, ('log', LogNorm) for a
    radionuclide spread over more than two decades (spanning LOG_DECADES
    below the largest value), else ('linear', Normalize)."""
    v = np.concatenate([_finite(a) for a in arrays]) if arrays else np.zeros(0)
    if not len(v):
        return 'constant', float('nan')
    lo, hi = float(v.min()), float(v.max())
    if hi - lo <= 1e-12 * max(abs(hi), abs(lo), 1e-300):
        return 'constant', hi
    if key.startswith('XRN') and hi > 0 and (lo <= 0 or hi > 100 * lo):
        return 'log', LogNorm(vmin=max(lo, hi * 10.0 ** -LOG_DECADES) if lo > 0 else hi * 10.0 ** -LOG_DECADES,
                              vmax=hi, clip=True)
    return 'linear', Normalize(vmin=lo, vmax=hi)


def _format_value(v):
    return '0' if v == 0 else '%.4g' % v


def _named_value(label, v):
    """'Temperature 20 °C' from the label 'Temperature (°C)' and 20."""
    name, _, unit = label.partition(' (')
    unit = unit.rstrip(')')
    return '%s %s%s' % (name, _format_value(v), '' if unit in ('', '-') else ' ' + unit)


def map_figure(geo, fields, time, plane, scales=None):
    """Maps over the two varying axes: cell maps for structured meshes,
    coloured centres otherwise.  scales: per quantity the colour scale
    shared by every print time (colour_scale)."""
    fig = _figure('Maps at t = %s' % format_time(time))
    a, b = plane
    axes = _grid(fig, len(FIELD_LABELS))
    n = geo.nstructured if geo.kind != 'points' else len(geo.centres)
    for ax, (key, label) in zip(axes, FIELD_LABELS):
        v = np.asarray(fields.get(key, np.full(len(geo.centres), np.nan)), dtype=float)[:n]
        kind, norm = (scales or {}).get(key) or colour_scale(key, [v])
        cmap = colormaps['viridis']
        if kind == 'constant':
            # one value everywhere: one colour, labelled with that value
            value = norm
            cmap = ListedColormap([colormaps['viridis'](0.5)])
            norm = Normalize(vmin=value - 1, vmax=value + 1) if np.isfinite(value) else Normalize(0, 1)
        else:
            cmap = cmap.copy()
            cmap.set_under(cmap(0.0))
        if geo.kind == 'points':
            art = ax.scatter(geo.centres[:, a], geo.centres[:, b], c=v, norm=norm, cmap=cmap, s=30)
        else:
            ea, eb = geo.edges[a], geo.edges[b]
            grid = np.full((len(eb) - 1, len(ea) - 1), np.nan)
            grid[geo.ijk[:n, b], geo.ijk[:n, a]] = v
            art = ax.pcolormesh(ea, eb, np.ma.masked_invalid(grid), norm=norm, cmap=cmap, shading='flat')
            if geo.kind == 'radial' and ea[0] > 0 and ea[-1] > 50 * ea[0]:
                ax.set_xscale('log')
        cb = fig.colorbar(art, ax=ax)
        if kind == 'constant':
            cb.set_ticks(FixedLocator([value if np.isfinite(value) else 0.5]))
            cb.set_ticklabels([_format_value(value) if np.isfinite(value) else 'no value'])
        elif kind == 'linear':
            cb.locator = MaxNLocator(nbins=5)
            fmt = ScalarFormatter(useMathText=True)
            fmt.set_powerlimits((-3, 4))
            fmt.set_useOffset(False)
            cb.formatter = fmt
            cb.update_ticks()
        cb.set_label(label)
        ax.set_xlabel(_coord_label(geo, a))
        ax.set_ylabel(_coord_label(geo, b))
        ax.set_title(label.split(' (')[0], pad=14)
        _tidy(ax)
        fig.qx_axes.append(ax)
        ax.qx_colour = (kind, norm)
    fig.tight_layout()
    return fig


def minc_figure(time, blocks):
    """Fracture and matrix shells of each primary block side by side:
    temperature and pressure against the distance of each continuum's node
    from the fractures (0 for the fractures).  blocks: list of (name,
    distances, temperatures, pressures), one line per block."""
    fig = _figure('Fracture and matrix shells at t = %s' % format_time(time))
    axes = [fig.add_subplot(1, 2, 1), fig.add_subplot(1, 2, 2)]
    colours = [colormaps['viridis'](0.9 * k / max(len(blocks) - 1, 1)) for k in range(len(blocks))]
    for q, (ax, label) in enumerate(zip(axes, ('Temperature (°C)', 'Pressure (Pa)'))):
        for (name, dist, temp, pres), colour in zip(blocks, colours):
            ax.plot(dist, (temp, pres)[q], marker='o', color=colour, label=name)
        ax.set_xlabel('Distance from the fractures (m)')
        ax.set_ylabel(label)
        ax.set_title(label.split(' (')[0])
        ax.grid(True, alpha=0.3)
        _tidy(ax)
        fig.qx_axes.append(ax)
    axes[1].legend(fontsize='small', title='fracture block', loc='upper left', bbox_to_anchor=(1.02, 1.0))
    fig.tight_layout()
    return fig


def describe(fig):
    """Title and 'panel | x label | y label' lines of a figure."""
    title = fig._suptitle.get_text() if fig._suptitle else ''
    panels = ['%s | %s | %s' % (ax.get_title(), ax.get_xlabel(), ax.get_ylabel()) for ax in fig.qx_axes]
    return title, panels


def save(fig, path):
    title, panels = describe(fig)
    fig.savefig(path, dpi=DPI, metadata={'Title': title, 'Description': '\n'.join(panels),
                                         'Software': 'QUORAX view'})
