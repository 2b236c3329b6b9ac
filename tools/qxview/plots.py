"""PNG figures.  Each builder returns a matplotlib Figure (no pyplot state);
`save` writes it with its title and axis labels in the PNG text chunks."""
import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.colors import LogNorm
from matplotlib.figure import Figure
from matplotlib.ticker import MaxNLocator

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
    scale, label = time_axis(t)
    unit = label[label.index('(') + 1:-1]
    return '%.4g %s' % (t * scale, unit)


def _grid(fig, n):
    cols = 1 if n == 1 else 2 if n <= 4 else 3
    rows = (n + cols - 1) // cols
    return [fig.add_subplot(rows, cols, q + 1) for q in range(n)]


def _figure(title):
    fig = Figure(figsize=SIZE, dpi=DPI)
    FigureCanvasAgg(fig)
    fig.suptitle(title)
    fig.qx_axes = []   # the axes that carry data (colour bars excluded)
    return fig


def series_figure(series, legends):
    """One panel per column of the file, one line per group."""
    fig = _figure(SERIES_TITLES[series.kind])
    labels = SERIES_LABELS[series.kind]
    scale, tlabel = time_axis(float(np.nanmax(series.times)) if len(series.times) else 0.0)
    axes = _grid(fig, len(labels))
    for q, ax in enumerate(axes):
        for v, name in zip(series.values, legends):
            ax.plot(series.times * scale, v[:, q], label=name)
        ax.set_xlabel(tlabel)
        ax.set_ylabel(labels[q])
        ax.set_title(labels[q].split(' (')[0])
        ax.grid(True, alpha=0.3)
        fig.qx_axes.append(ax)
    if series.values:
        axes[0].legend(fontsize='small', ncol=1 + len(series.values) // 8)
    fig.tight_layout()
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


def profile_figure(geo, fields, time, coords, axis):
    """Values against the one coordinate that varies (coords: per element)."""
    fig = _figure('Profiles at t = %s' % format_time(time))
    order = np.argsort(coords)
    axes = _grid(fig, len(FIELD_LABELS))
    vertical = axis == 2   # depth profiles stand upright
    c = np.asarray(coords)[order]
    for ax, (key, label) in zip(axes, FIELD_LABELS):
        v = np.asarray(fields.get(key, np.full(len(coords), np.nan)))[order]
        log_v = key.startswith('XRN') and _wide(v)
        if vertical:
            ax.plot(v, c, marker='.')
            ax.set_xlabel(label)
            ax.set_ylabel(_coord_label(geo, axis))
            if log_v:
                ax.set_xscale('log')
        else:
            ax.plot(c, v, marker='.')
            ax.set_xlabel(_coord_label(geo, axis))
            ax.set_ylabel(label)
            if _wide(c):
                ax.set_xscale('log')
            if log_v:
                ax.set_yscale('log')
        ax.set_title(label.split(' (')[0])
        ax.grid(True, alpha=0.3)
        fig.qx_axes.append(ax)
    fig.tight_layout()
    return fig


def map_figure(geo, fields, time, plane):
    """Maps over the two varying axes: cell maps for structured meshes,
    coloured centres otherwise."""
    fig = _figure('Maps at t = %s' % format_time(time))
    a, b = plane
    axes = _grid(fig, len(FIELD_LABELS))
    n = geo.nstructured if geo.kind != 'points' else len(geo.centres)
    for ax, (key, label) in zip(axes, FIELD_LABELS):
        v = np.asarray(fields.get(key, np.full(len(geo.centres), np.nan)), dtype=float)[:n]
        norm = LogNorm() if key.startswith('XRN') and _wide(v) else None
        if geo.kind == 'points':
            art = ax.scatter(geo.centres[:, a], geo.centres[:, b], c=v, norm=norm, s=30)
        else:
            ea, eb = geo.edges[a], geo.edges[b]
            grid = np.full((len(eb) - 1, len(ea) - 1), np.nan)
            grid[geo.ijk[:n, b], geo.ijk[:n, a]] = v
            art = ax.pcolormesh(ea, eb, np.ma.masked_invalid(grid), norm=norm, shading='flat')
            if geo.kind == 'radial' and ea[0] > 0 and ea[-1] > 50 * ea[0]:
                ax.set_xscale('log')
        cb = fig.colorbar(art, ax=ax)
        cb.set_label(label)
        ax.set_xlabel(_coord_label(geo, a))
        ax.set_ylabel(_coord_label(geo, b))
        ax.set_title(label.split(' (')[0])
        fig.qx_axes.append(ax)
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
